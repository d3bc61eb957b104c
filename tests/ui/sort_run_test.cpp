// The sort run on the real window over folders of forged photos: which photos
// each row of switches keeps, how the date is read from odd lines, and what a
// new "Trier", a change of folder or of criteria does in the middle of a walk.
#include <QAbstractSlider>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "backup/save.h"
#include "photo_run.h"
#include "toolkit/dir_list.h"
#include "toolkit/run_timer.h"
#include "toolkit/status_box.h"
#include "window_fixture.h"

namespace ordalis::test {
namespace {

class SortRun : public WindowTest {
 protected:
  void SetUp() override { ASSERT_TRUE(place_.isValid()); }

  QString Folder(const QString& name) {
    const QString folder = place_.filePath(name);
    EXPECT_TRUE(QDir().mkpath(folder));
    return folder;
  }

  // Photos named p0.jpg, p1.jpg, ... in walking order, one per date.
  static QStringList AddPhotos(const QString& folder, const std::vector<const char*>& dates) {
    QStringList paths;
    for (std::size_t i = 0; i < dates.size(); ++i) {
      paths.append(folder + "/p" + QString::number(i) + ".jpg");
      WriteFile(paths.back(), DatedPhoto(dates[i]));
    }
    return paths;
  }

  static QStringList Kept(Form1& w) {
    QStringList paths;
    for (const std::string& path : w.List1().Paths()) paths.append(QString::fromStdString(path));
    return paths;
  }

  QTemporaryDir place_;
};

// The process's threads, "id:name" each: the run's reading ahead adds its own
// while it reads.
std::vector<std::string> ThreadsNamed() {
  std::vector<std::string> threads;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (const dirent* entry = ::readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      threads.push_back(std::string(entry->d_name) + ":" + name);
    }
    ::closedir(tasks);
  }
  return threads;
}

// The process's threads, those of Qt's own pool left out: Qt scales images for
// the window there, and its pooled threads stay half a minute after their work.
int Threads() {
  const std::vector<std::string> threads = ThreadsNamed();
  return static_cast<int>(std::count_if(threads.begin(), threads.end(), [](const std::string& thread) {
    return thread.find(":Thread (pooled)") == std::string::npos;
  }));
}

// For a failure to say which threads stayed.
std::string ThreadNames() {
  std::string names;
  for (const std::string& thread : ThreadsNamed()) names += " " + thread;
  return names;
}

// A dated photo whose Exif segment lies past the 64 KiB read ahead, behind a comment.
std::string PhotoWithFarExif(const char* date) {
  const std::string photo = DatedPhoto(date);
  return photo.substr(0, 2) + Segment(0xFE, std::string(65'000, 'c')) + Segment(0xFE, std::string(35'000, 'c')) +
         photo.substr(2);
}

TEST_F(SortRun, EachRowOfSwitchesKeepsThePhotosWhoseSwitchedOnPartsAgree) {
  Form1& w = Open();
  const QString folder = Folder("photos");
  // Against the criteria 5 septembre 2009: all agree, then the day, the year and
  // the month differing in turn.
  const QStringList p = AddPhotos(
      folder, {"2009:09:05 12:34:56", "2009:09:06 08:00:00", "2010:09:05 08:00:00", "2009:08:05 08:00:00"});
  const QString line[] = {"05 septembre 2009\r\n", "06 septembre 2009\r\n",
                          "05 septembre 2010\r\n", "05 aout 2009\r\n"};
  ASSERT_TRUE(GoTo(w, folder));

  const struct {
    bool day, month, year;
    std::vector<int> kept;
  } rows[] = {
      {true, false, false, {0, 2, 3}}, {false, true, false, {0, 1, 2}},
      {false, false, true, {0, 1, 3}}, {true, true, false, {0, 2}},
      {true, false, true, {0, 3}},     {false, true, true, {0, 1}},
      {true, true, true, {0}},         {false, false, false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << "day " << row.day << ", month " << row.month << ", year "
                                    << row.year);
    SetCriteria(w, {row.day, "5", row.month, "septembre", row.year, "2009"});
    Walk(w);

    QStringList paths;
    QString status;
    for (const int i : row.kept) {
      paths.append(p[i]);
      status += line[i];
    }
    const int count = static_cast<int>(row.kept.size());
    EXPECT_EQ(Kept(w), paths);
    EXPECT_EQ(w.List1().Count(), count);
    EXPECT_EQ(w.Controls().TxtDate->Text(), status);
    EXPECT_EQ(w.Controls().LblNbrphot->text(), QString::number(count));
    EXPECT_TRUE(w.Controls().Label4->isVisible());
    EXPECT_EQ(w.Controls().Label4->text(),
              count > 0 ? "photos sélectionnées" : "photo sélectionnée");
    EXPECT_EQ(w.Controls().CmdEnregistre->isEnabled(), count > 0);
    EXPECT_TRUE(w.Timer1().isActive());
  }
}

// What the count and its caption read after a run keeping none, one and two
// photos. The caption stays letter for letter: singular for none, plural from
// the first photo on, one included.
TEST_F(SortRun, TheCountAndItsCaptionForNoneOneAndTwoPhotos) {
  Form1& w = Open();
  const struct {
    std::vector<const char*> dates;
    const char* count;
    const char* caption;
    const char* status;
  } cases[] = {
      {{"2008:01:01 00:00:00"}, "0", "photo sélectionnée", ""},
      {{"2009:09:05 00:00:00", "2008:01:01 00:00:00"}, "1", "photos sélectionnées",
       "05 septembre 2009\r\n"},
      {{"2009:09:05 00:00:00", "2009:09:05 23:59:59"}, "2", "photos sélectionnées",
       "05 septembre 2009\r\n05 septembre 2009\r\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    const QString folder = Folder("case" + QString::number(n++));
    AddPhotos(folder, c.dates);
    ASSERT_TRUE(GoTo(w, folder));
    Walk(w);
    EXPECT_EQ(w.Controls().LblNbrphot->text(), c.count);
    EXPECT_EQ(w.Controls().Label4->text(), QString::fromUtf8(c.caption));
    EXPECT_TRUE(w.Controls().Label4->isVisible());
    EXPECT_EQ(w.Controls().TxtDate->Text(), QString::fromUtf8(c.status));
    EXPECT_EQ(w.List1().Count(), QString(c.count).toInt());
  }
}

TEST_F(SortRun, ReadsTheDateAtItsPlaceInTheLineWhateverStandsThere) {
  using O = ByteOrder;
  const Ifd titled = {{0x010E, 2, 32, std::string("regenerated 1999:01:01 00:00:00\0", 32)}};
  const Criteria all{true, "5", true, "septembre", true, "2009"};
  const struct {
    const char* what;
    std::string photo;
    Criteria criteria;
    const char* status;  // "" when the photo is not kept
  } cases[] = {
      {"month 08 is named without its accent", DatedPhoto("2009:08:05 10:00:00"),
       {false, "", true, "aout", false, ""}, "05 aout 2009\r\n"},
      {"the accented name is another text", DatedPhoto("2009:08:05 10:00:00"),
       {false, "", true, "août", false, ""}, ""},
      {"month 09 and the last day", DatedPhoto("2009:09:30 10:00:00"),
       {true, "30", true, "septembre", false, ""}, "30 septembre 2009\r\n"},
      {"month 00 stays as cut, day alone", DatedPhoto("2009:00:05 10:00:00"),
       {true, "5", false, "", false, ""}, "05 00 2009\r\n"},
      {"month 00 stays as cut, year alone", DatedPhoto("2009:00:05 10:00:00"),
       {false, "", false, "", true, "2009"}, "05 00 2009\r\n"},
      {"a date of blanks, every part on", DatedPhoto("                   "), all, ""},
      {"a date of blanks, day alone", DatedPhoto("                   "),
       {true, "5", false, "", false, ""}, ""},
      {"a date of blanks, year alone", DatedPhoto("                   "),
       {false, "", false, "", true, "2009"}, ""},
      {"a line cut short keeps what is there", DatedPhoto("2009:09"),
       {false, "", false, "", true, "2009"}, " septembre 2009\r\n"},
      {"Motorola order", DatedPhoto("2009:09:05 12:34:56", O::Motorola), all,
       "05 septembre 2009\r\n"},
      {"a title holding \"generate\" ahead of the date",
       DatedPhoto("2009:09:05 12:34:56", O::Intel, titled), all, "05 septembre 2009\r\n"},
      {"the same title in Motorola order",
       DatedPhoto("2009:09:05 12:34:56", O::Motorola, titled), all, "05 septembre 2009\r\n"},
      {"not a JPEG file", "2009:09:05 12:34:56", {false, "", false, "", true, "2009"}, ""},
      {"a JPEG file without Exif", Jpeg(JfifSegment()), {false, "", false, "", true, "2009"}, ""},
  };

  Form1& w = Open();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = Folder("case" + QString::number(n++));
    WriteFile(folder + "/photo.jpg", c.photo);
    ASSERT_TRUE(GoTo(w, folder));
    SetCriteria(w, c.criteria);
    Walk(w);
    EXPECT_EQ(w.Controls().TxtDate->Text(), QString::fromUtf8(c.status));
    EXPECT_EQ(w.List1().Count(), *c.status != '\0' ? 1 : 0);
  }
}

TEST_F(SortRun, TrierDuringAWalkStartsAgainFromTheFirstFile) {
  Form1& w = Open();
  const QString folder = Folder("photos");
  const QStringList p = AddPhotos(folder, std::vector<const char*>(8, "2009:09:05 12:34:56"));
  ASSERT_TRUE(GoTo(w, folder));
  w.Controls().TxtDate->AppendText("typed by the user\r\n");

  AfterFile again(w, 4, [&] {
    QTest::mouseClick(w.Controls().CmdTri, Qt::LeftButton);
    EXPECT_EQ(w.Controls().TxtDate->Text(), "");
    EXPECT_EQ(w.Controls().File1->ListIndex(), -1);
    EXPECT_EQ(w.List1().Count(), 0);
    EXPECT_EQ(w.List1().Count(), 0);
    EXPECT_EQ(w.Controls().LblNbrphot->text(), "0");
    EXPECT_EQ(w.Controls().Label4->text(), "photo sélectionnée");
    EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
  });
  Walk(w);
  ASSERT_TRUE(again.Done());
  EXPECT_EQ(Kept(w), p);
  EXPECT_EQ(w.Controls().TxtDate->Text(), QString("05 septembre 2009\r\n").repeated(8));
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "8");
}

TEST_F(SortRun, AChangeOfFolderMovesTheWalkToTheNewFolderAndKeepsTheLinesFound) {
  Form1& w = Open();
  const QString first = Folder("first");
  const QString second = Folder("second");
  const QString third = Folder("third");
  AddPhotos(first, {"2009:01:01 00:00:00", "2009:01:02 00:00:00", "2009:01:03 00:00:00",
                    "2009:01:04 00:00:00", "2009:01:05 00:00:00", "2009:01:06 00:00:00"});
  const QStringList inSecond =
      AddPhotos(second, {"2009:02:21 00:00:00", "2009:02:22 00:00:00", "2009:02:23 00:00:00"});
  const QStringList inThird = AddPhotos(third, {"2009:03:31 00:00:00"});
  ASSERT_TRUE(GoTo(w, first));
  SetCriteria(w, {false, "", false, "", true, "2009"});

  // The folder's listing comes on a later turn of the event loop; the run waits
  // for it, and the window's change of folder then empties the selection.
  QObject context;
  QObject::connect(w.Controls().Dir1, &DirList::Change, &context, [&] {
    EXPECT_EQ(w.List1().Count(), 0);
    EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");
  });
  AfterFile move(w, 2, [&] { w.Controls().Dir1->SetPath(second); });
  Walk(w);
  ASSERT_TRUE(move.Done());
  const QString found =
      "01 janvier 2009\r\n02 janvier 2009\r\n03 janvier 2009\r\n"
      "21 février 2009\r\n22 février 2009\r\n23 février 2009\r\n";
  EXPECT_EQ(w.Controls().TxtDate->Text(), found);
  EXPECT_EQ(Kept(w), inSecond);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");

  // Once walked, the timer is still on: a new folder is walked at once.
  ASSERT_TRUE(GoTo(w, third));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Walked(w); }));
  EXPECT_EQ(w.Controls().TxtDate->Text(), found + "31 mars 2009\r\n");
  EXPECT_EQ(Kept(w), inThird);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "1");
}

// Stopped in the middle of reading ahead, the run leaves no reading thread
// behind, so nothing more of the old folder is read: its threads end soon
// after, without being waited for.
TEST_F(SortRun, AChangeOfFolderOrAQuitStopsTheReadingAheadAtOnce) {
  for (const bool quit : {false, true}) {
    SCOPED_TRACE(quit ? "quit" : "change of folder");
    Form1& w = Open();
    const QString first = Folder(quit ? "first-q" : "first");
    const QString second = Folder(quit ? "second-q" : "second");
    AddPhotos(first, std::vector<const char*>(300, "2009:09:05 12:34:56"));
    const QStringList inSecond = AddPhotos(second, {"2009:09:05 00:00:00"});
    ASSERT_TRUE(GoTo(w, first));
    const int threadsBefore = Threads();

    int threadsDuring = 0;
    AfterFile stop(w, 3, [&] {
      threadsDuring = Threads();
      if (quit) {
        QTest::mouseClick(w.Controls().Cmdquit, Qt::LeftButton);
      } else {
        w.Controls().Dir1->SetPath(second);
      }
    });
    QTest::mouseClick(w.Controls().CmdTri, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stop.Done(); }));
    EXPECT_GT(threadsDuring, threadsBefore) << "the run reads ahead";
    if (!quit) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return Walked(w); }));
      EXPECT_EQ(Kept(w), inSecond);
    }
    // A deadline for a machine slowed by a thread checker, not a measure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Threads() <= threadsBefore; }, 30'000))
        << Threads() << " threads where there were " << threadsBefore << ":" << ThreadNames();
  }
}

// A photo removed or rewritten while the run reads ahead reads as its file
// stood at one moment, before the move or after it, never a mix of the two,
// even when its Exif segment lies past its head: the reading is made whole on
// the reader's thread, and its tick opens nothing.
TEST_F(SortRun, APhotoMovedWhileTheRunReadsAheadReadsAsItStoodBeforeOrAfter) {
  Form1& w = Open();
  const QString folder = Folder("photos");
  QStringList p;
  for (int i = 0; i < 8; ++i) {
    p.append(folder + "/p" + QString::number(i) + ".jpg");
    WriteFile(p.back(), PhotoWithFarExif("2009:09:05 12:34:56"));
  }
  ASSERT_TRUE(GoTo(w, folder));

  AfterFile move(w, 1, [&] {
    ASSERT_TRUE(QFile::remove(p[4]));
    WriteFile(p[5], PhotoWithFarExif("2010:10:10 10:10:10") + "x");
  });
  Walk(w);
  ASSERT_TRUE(move.Done());
  QStringList kept = Kept(w);
  // Read ahead before the move, the two moved photos are kept as they were.
  const bool removedKept = kept.removeOne(p[4]);
  const bool rewrittenKept = kept.removeOne(p[5]);
  EXPECT_EQ(kept, (QStringList{p[0], p[1], p[2], p[3], p[6], p[7]}));
  EXPECT_EQ(w.Controls().LblNbrphot->text(), QString::number(6 + removedKept + rewrittenKept));
}

TEST_F(SortRun, CriteriaChangedMidRunApplyFromTheNextPhoto) {
  Form1& w = Open();
  const QString folder = Folder("photos");
  const QStringList p = AddPhotos(folder, std::vector<const char*>(6, "2009:09:05 12:34:56"));
  ASSERT_TRUE(GoTo(w, folder));

  // The day spinner's arrow: the criterion becomes the 6th.
  AfterFile step(
      w, 2, [&] { w.Controls().VScrollJ->triggerAction(QAbstractSlider::SliderSingleStepAdd); });
  Walk(w);
  ASSERT_TRUE(step.Done());
  EXPECT_EQ(w.Controls().TxtJour->text(), "6");
  EXPECT_EQ(Kept(w), p.mid(0, 3));
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");
}

TEST_F(SortRun, AFolderWithoutPhotosKeepsNothingAndLeavesTheRunOnAtRest) {
  Form1& w = Open();
  const QString folder = Folder("empty");
  WriteFile(folder + "/notes.txt", DatedPhoto("2009:09:05 12:34:56"));
  ASSERT_TRUE(GoTo(w, folder));

  QTest::mouseClick(w.Controls().CmdTri, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Timer1().state() == RunTimer::State::kWalked; }));
  EXPECT_TRUE(w.Timer1().isActive());
  EXPECT_EQ(w.Controls().File1->ListIndex(), -1);
  EXPECT_EQ(w.Controls().TxtDate->Text(), "");
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "0");
  EXPECT_TRUE(w.Controls().Label4->isVisible());
  EXPECT_EQ(w.Controls().Label4->text(), "photo sélectionnée");
  EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
}

// Once the last file is read no tick is left on its way, so the window costs
// nothing at rest; the run is still on, and a new folder is walked at once.
TEST_F(SortRun, NoTickIsPendingAfterTheLastFileAndANewFolderIsWalkedAtOnce) {
  Form1& w = Open();
  const QString first = Folder("first");
  const QString second = Folder("second");
  AddPhotos(first, {"2009:09:05 00:00:00", "2009:09:05 00:00:01", "2009:09:05 00:00:02"});
  const QStringList inSecond = AddPhotos(second, {"2009:09:05 00:00:03", "2009:09:05 00:00:04"});
  ASSERT_TRUE(GoTo(w, first));

  using State = RunTimer::State;
  EXPECT_EQ(w.Timer1().state(), State::kIdle);
  State afterLast = State::kWalking;
  AfterFile last(w, 2, [&] { afterLast = w.Timer1().state(); });
  Walk(w);
  ASSERT_TRUE(last.Done());
  EXPECT_EQ(afterLast, State::kWalked) << "the tick that read the last file";
  EXPECT_EQ(w.Timer1().state(), State::kWalked);
  EXPECT_TRUE(w.Timer1().isActive());
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");

  State once = State::kIdle;
  QObject context;
  QObject::connect(w.Controls().Dir1, &DirList::Listed, &context, [&] { once = w.Timer1().state(); });
  ASSERT_TRUE(GoTo(w, second));
  EXPECT_EQ(once, State::kWalking) << "walked at once, once listed";
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Timer1().state() == State::kWalked; }));
  EXPECT_TRUE(Walked(w));
  EXPECT_EQ(Kept(w), inSecond);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "2");

  // After a save the run is idle: a new folder starts nothing.
  QSignalSpy saved(&w.SaveHandler(), &Save::finished);
  QTest::mouseClick(w.Controls().CmdEnregistre, Qt::LeftButton);
  EXPECT_EQ(w.Timer1().state(), State::kIdle);
  ASSERT_TRUE(saved.wait(10000));
  ASSERT_TRUE(GoTo(w, first));
  EXPECT_EQ(w.Timer1().state(), State::kIdle);
  EXPECT_EQ(w.Controls().File1->ListIndex(), -1);
}

// Under any locale and in any month, the criteria set at start-up keep the
// photos taken today.
TEST_F(SortRun, TheStartUpCriteriaKeepTodaysPhotosUnderAnEnglishLocaleInAugust) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  calendar_.Set(15, 8, 2010);
  Form1& w = Open();
  QLocale::setDefault(previous);
  const QString folder = Folder("today");
  const QStringList p = AddPhotos(folder, {"2010:08:15 09:00:00", "2010:08:14 09:00:00"});
  ASSERT_TRUE(GoTo(w, folder));

  Walk(w);
  EXPECT_EQ(Kept(w), p.mid(0, 1));
  EXPECT_EQ(w.Controls().TxtDate->Text(), "15 aout 2010\r\n");
}

// Whenever the window draws the count, the status box in the same picture holds
// every date kept so far, the newest in view.
TEST_F(SortRun, TheStatusBoxShowsTheNewestDateWithTheCountInEveryPicture) {
  Form1& w = Open();
  const QString folder = Folder("photos");
  AddPhotos(folder, std::vector<const char*>(40, "2009:09:05 12:34:56"));
  ASSERT_TRUE(GoTo(w, folder));

  struct Spy : QObject {
    Form1* w;
    int pictures = 0;
    std::vector<std::string> faults;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::Paint) return false;
      ++pictures;
      const StatusBox& box = *w->Controls().TxtDate;
      const int count = w->Controls().LblNbrphot->text().toInt();
      const int shownLines = box.document()->toPlainText().count(QChar('\n')) +
                             box.document()->toPlainText().count(QChar::LineSeparator);
      QTextCursor end(box.document());
      end.movePosition(QTextCursor::End);
      const QRect last = box.cursorRect(end);
      if (shownLines != count || box.HasPending()) {
        faults.push_back("count " + std::to_string(count) + ", lines shown " + std::to_string(shownLines));
      } else if (last.top() < 0 || last.bottom() > box.viewport()->height()) {
        faults.push_back("count " + std::to_string(count) + ", the end out of view");
      }
      return false;
    }
  } spy;
  spy.w = &w;
  w.Controls().LblNbrphot->installEventFilter(&spy);
  Walk(w);
  // The last picture too, once the run rests.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return spy.pictures > 0 && !w.Controls().TxtDate->HasPending(); }));
  const int before = spy.pictures;
  w.Controls().LblNbrphot->update();
  ASSERT_TRUE(QTest::qWaitFor([&] { return spy.pictures > before; }));
  w.Controls().LblNbrphot->removeEventFilter(&spy);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "40");
  EXPECT_TRUE(spy.faults.empty()) << spy.faults.front();
}

}  // namespace
}  // namespace ordalis::test
