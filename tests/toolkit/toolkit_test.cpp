// Our controls over Qt: the file list's listing, order and selection; the
// folder list's moves; the drive list's volumes; the status box's exact text.
#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/file_list.h"
#include "toolkit/folder.h"
#include "toolkit/quit_signals.h"
#include "toolkit/status_box.h"
#include "qstring_print.h"
#include "folder_helpers.h"

namespace ordalis::test {
namespace {

// --- file list ---------------------------------------------------------------

class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    list_.SetPattern(";*.jpg");
    list_.setEnabled(false);
  }
  QString In(const QString& name) const { return dir_.filePath(name); }

  QTemporaryDir dir_;
  FileList list_;
};

TEST_F(FileListTest, ListsMatchingRegularFilesByNameIgnoringAsciiCase) {
  for (const char* name : {"b.jpg", "A.jpg", "a.jpg", "B.JPG", "_x.jpg", "a10.jpg", "a2.jpg",
                           "notes.txt", "c.jpeg", ".hidden.jpg"}) {
    Touch(In(name));
  }
  ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.jpg"));
  ASSERT_TRUE(QFile::link(In("a.jpg"), In("link.jpg")));
  ASSERT_TRUE(QFile::link(In("gone"), In("broken.jpg")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(In("pipe.jpg")).constData(), 0600), 0);

  ASSERT_TRUE(list_.SetPath(dir_.path()));
  EXPECT_EQ(Names(list_), (QStringList{"_x.jpg", "A.jpg", "a.jpg", "a10.jpg", "a2.jpg", "B.JPG",
                                       "b.jpg", "link.jpg"}));
  EXPECT_EQ(list_.ListIndex(), -1);
  EXPECT_EQ(list_.FileName(), "");
}

TEST_F(FileListTest, AnEmptyFolderAndAFolderWithoutPhotosGiveAnEmptyList) {
  ASSERT_TRUE(list_.SetPath(dir_.path()));
  EXPECT_EQ(list_.ListCount(), 0);
  Touch(In("readme.txt"));
  ASSERT_TRUE(list_.SetPath(dir_.path()));
  EXPECT_EQ(list_.ListCount(), 0);
}

TEST_F(FileListTest, SettingTheIndexRaisesClickAtOnceEvenWhileDisabled) {
  for (const char* name : {"1.jpg", "2.jpg", "3.jpg"}) Touch(In(name));
  ASSERT_TRUE(list_.SetPath(dir_.path()));

  // What a Click handler sees: the new index and name, inside the setting.
  std::vector<std::string> seen;
  QObject::connect(&list_, &FileList::Click, [&] {
    seen.push_back(std::to_string(list_.ListIndex()) + ":" + list_.FileName().toStdString());
  });
  EXPECT_TRUE(list_.SetListIndex(1));
  EXPECT_EQ(seen, (std::vector<std::string>{"1:2.jpg"}));
  EXPECT_TRUE(list_.SetListIndex(1));
  EXPECT_TRUE(list_.SetListIndex(-1));
  EXPECT_EQ(seen, (std::vector<std::string>{"1:2.jpg", "1:2.jpg", "-1:"}));

  EXPECT_FALSE(list_.SetListIndex(3));
  EXPECT_FALSE(list_.SetListIndex(-2));
  EXPECT_EQ(seen.size(), 3U);
  EXPECT_EQ(list_.ListIndex(), -1);

  // A new folder leaves no file selected without raising Click.
  EXPECT_TRUE(list_.SetListIndex(2));
  ASSERT_TRUE(list_.SetPath(dir_.path()));
  EXPECT_EQ(list_.ListIndex(), -1);
  EXPECT_EQ(seen.size(), 4U);
}

TEST_F(FileListTest, TheViewFollowsTheSelectionAndKeepsItVisible) {
  for (int i = 0; i < 300; ++i) Touch(In(QString::asprintf("%03d.jpg", i)));
  ASSERT_TRUE(list_.SetPath(dir_.path()));
  list_.resize(120, 100);
  list_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));

  for (int i = 0; i <= 250; ++i) list_.SetListIndex(i);
  EXPECT_TRUE(QTest::qWaitFor([&] { return list_.currentIndex().row() == 250; }));
  const QRect row = list_.visualRect(list_.currentIndex());
  EXPECT_TRUE(list_.viewport()->rect().contains(row)) << row.y();
}

TEST_F(FileListTest, AFolderThatCannotBeListedIsRefused) {
  Touch(In("kept.jpg"));
  ASSERT_TRUE(list_.SetPath(dir_.path()));
  EXPECT_FALSE(list_.SetPath(In("missing")));
  EXPECT_FALSE(list_.SetPath(In("kept.jpg")));
  EXPECT_EQ(list_.Path(), dir_.path());
  EXPECT_EQ(Names(list_), QStringList{"kept.jpg"});
}

// --- folder list -------------------------------------------------------------

class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.filePath("top/here");
    ASSERT_TRUE(QDir().mkpath(root_));
    for (const char* sub : {"y", "X", "z", ".hidden"}) ASSERT_TRUE(QDir(root_).mkdir(sub));
    Touch(root_ + "/file.jpg");
    list_.resize(200, 300);
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  }

  QTreeWidgetItem* Child(const QString& name) {
    QTreeWidgetItem* current = list_.currentItem();
    for (int i = 0; current != nullptr && i < current->childCount(); ++i) {
      if (current->child(i)->text(0) == name) return current->child(i);
    }
    return nullptr;
  }

  void Open(QTreeWidgetItem* item) {
    list_.setCurrentItem(item);
    QTest::keyClick(&list_, Qt::Key_Return);
  }

  QTemporaryDir dir_;
  QString root_;
  DirList list_;
};

TEST_F(DirListTest, ShowsTheAncestorsAndTheSubfolders) {
  ASSERT_TRUE(list_.SetPath(root_ + "/../here/"));
  EXPECT_EQ(list_.Path(), root_);

  QStringList chain;
  for (QTreeWidgetItem* item = list_.currentItem(); item != nullptr; item = item->parent()) {
    chain.prepend(item->text(0));
  }
  EXPECT_EQ(chain.first(), "/");
  EXPECT_EQ(chain.mid(chain.size() - 2), (QStringList{"top", "here"}));
  EXPECT_EQ(chain.size(), root_.count(u'/') + 1);

  QStringList subfolders;
  for (int i = 0; i < list_.currentItem()->childCount(); ++i) {
    subfolders.append(list_.currentItem()->child(i)->text(0));
  }
  EXPECT_EQ(subfolders, (QStringList{"X", "y", "z"}));
}

TEST_F(DirListTest, ChangeComesWhenTheFolderChangesByCodeOrByTheUser) {
  QSignalSpy changes(&list_, &DirList::Change);
  ASSERT_TRUE(list_.SetPath(root_));
  EXPECT_EQ(changes.count(), 1);
  ASSERT_TRUE(list_.SetPath(root_));
  EXPECT_EQ(changes.count(), 1);

  Open(Child("y"));
  EXPECT_EQ(list_.Path(), root_ + "/y");
  EXPECT_EQ(changes.count(), 2);

  // The parent, by double-click this time.
  QTreeWidgetItem* parent = list_.currentItem()->parent();
  const QPoint at = list_.visualItemRect(parent).center();
  QTest::mouseClick(list_.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(list_.viewport(), Qt::LeftButton, {}, at);
  EXPECT_EQ(list_.Path(), root_);
  EXPECT_EQ(changes.count(), 3);
}

TEST_F(DirListTest, AFolderGoneSinceItWasShownIsRefusedAndReported) {
  ASSERT_TRUE(list_.SetPath(root_));
  QSignalSpy changes(&list_, &DirList::Change);
  QSignalSpy refused(&list_, &DirList::Refused);
  ASSERT_TRUE(QDir(root_ + "/z").removeRecursively());

  Open(Child("z"));
  EXPECT_EQ(list_.Path(), root_);
  EXPECT_EQ(changes.count(), 0);
  ASSERT_EQ(refused.count(), 1);
  EXPECT_EQ(refused.at(0).at(0).toString(), root_ + "/z");
  EXPECT_NE(Child("y"), nullptr);
  EXPECT_EQ(Child("z"), nullptr);

  EXPECT_FALSE(list_.SetPath(root_ + "/file.jpg"));
  EXPECT_FALSE(list_.SetPath(dir_.filePath("nowhere")));
  EXPECT_EQ(list_.Path(), root_);
}

// --- drive list --------------------------------------------------------------

TEST(DriveListTest, OffersTheMountedVolumesWithTheRootAmongThem) {
  EXPECT_TRUE(DriveList::MountedVolumes().contains("/"));
}

TEST(DriveListTest, FindsTheDeepestVolumeAndRaisesChangeOnlyForTheUsersPick) {
  DriveList drives;
  drives.SetVolumeSource([] { return QStringList{"/", "/media/a", "/media/ab", "/media/a/b"}; });
  QSignalSpy changes(&drives, &DriveList::Change);

  EXPECT_EQ(drives.DriveOf("/media/a/b/c"), "/media/a/b");
  EXPECT_EQ(drives.DriveOf("/media/a/bc"), "/media/a");
  EXPECT_EQ(drives.DriveOf("/media/ab"), "/media/ab");
  EXPECT_EQ(drives.DriveOf("/home"), "/");

  drives.ShowDriveOf("/media/a/x");
  EXPECT_EQ(drives.Drive(), "/media/a");
  EXPECT_EQ(drives.currentText(), "/media/a");
  EXPECT_EQ(changes.count(), 0);

  QTest::keyClick(&drives, Qt::Key_Down);
  EXPECT_EQ(drives.Drive(), "/media/ab");
  EXPECT_EQ(changes.count(), 1);

  // A refresh keeps the choice.
  drives.Refresh();
  EXPECT_EQ(drives.currentText(), "/media/ab");
  EXPECT_EQ(changes.count(), 1);
}

// --- status box --------------------------------------------------------------

QString Shown(const StatusBox& box) { return box.document()->toPlainText(); }

TEST(StatusBoxTest, KeepsTheExactTextAndShowsItAsLines) {
  StatusBox box;
  const QString text = QString::fromUtf8("\r\n\r\nEnregistrement en cours");
  box.SetText(text);
  EXPECT_EQ(box.Text(), text);
  EXPECT_EQ(box.document()->blockCount(), 3);
  EXPECT_EQ(Shown(box), "\n\nEnregistrement en cours");
}

TEST(StatusBoxTest, AppendsAtOnceAndShowsThemInOneBatch) {
  StatusBox box;
  box.SetText(QString::fromUtf8("Dates des photos sélectionnées\r\n"));
  QString expected = box.Text();
  for (int i = 0; i < 10000; ++i) {
    const QString line = QString::asprintf("%02d septembre 2009\r\n", i % 31);
    box.AppendText(line);
    expected += line;
  }
  EXPECT_EQ(box.Text(), expected);
  // Nothing has been laid out per line: the screen catches up in one go.
  EXPECT_EQ(box.document()->blockCount(), 2);
  QString shown = expected;
  shown.replace("\r\n", "\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(box) == shown; }));
  EXPECT_EQ(box.Text(), expected);
}

TEST(StatusBoxTest, TheUsersTypingJoinsTheTextWithWindowsLineEnds) {
  StatusBox box;
  box.SetText(QString::fromUtf8("a\u00a0b\tc\r\n"));
  box.moveCursor(QTextCursor::End);
  QTest::keyClicks(&box, "xy");
  QTest::keyClick(&box, Qt::Key_Return);
  QTest::keyClicks(&box, "z");
  EXPECT_EQ(box.Text(), QString::fromUtf8("a\u00a0b\tc\r\nxy\r\nz"));

  QTest::keyClick(&box, Qt::Key_Backspace);
  QTest::keyClick(&box, Qt::Key_Backspace);
  EXPECT_EQ(box.Text(), QString::fromUtf8("a\u00a0b\tc\r\nxy"));
}

TEST(StatusBoxTest, TypingBeforePendingAppendsKeepsThemAfterIt) {
  StatusBox box;
  box.SetText("Dates\r\n");
  box.AppendText("05 mai 2009\r\n");
  box.moveCursor(QTextCursor::Start);
  QTest::keyClicks(&box, "Mes ");
  EXPECT_EQ(box.Text(), "Mes Dates\r\n05 mai 2009\r\n");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(box) == "Mes Dates\n05 mai 2009\n"; }));
  EXPECT_EQ(box.Text(), "Mes Dates\r\n05 mai 2009\r\n");
}

TEST(StatusBoxTest, SettingTheTextDropsAppendsNotYetShown) {
  StatusBox box;
  box.AppendText("old\r\n");
  box.SetText("new");
  box.AppendText("!");
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(box) == "new!"; })) << Shown(box).toStdString();
  EXPECT_EQ(box.Text(), "new!");
}

// Whether the line holding text position `position` lies wholly in the box's view.
bool InView(const StatusBox& box, int position) {
  QTextCursor cursor(box.document());
  cursor.setPosition(position);
  const QRect line = box.cursorRect(cursor);
  return line.top() >= 0 && line.bottom() <= box.viewport()->height();
}
bool EndInView(const StatusBox& box) { return InView(box, box.document()->characterCount() - 1); }

// A box of the window's size, on the screen.
class ShownStatusBox : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.setFixedSize(221, 81);
    box_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box_));
  }
  StatusBox box_;
};

TEST_F(ShownStatusBox, AppendedLinesKeepTheNewestInViewUnlessTheUserScrolledAway) {
  box_.SetText("");
  int line = 0;
  for (const int batch : {1, 1, 2, 3, 5, 8, 13, 21, 34, 55}) {
    for (int i = 0; i < batch; ++i) box_.AppendText(QString::asprintf("%d mai 2009\r\n", ++line));
    box_.ShowPending();
    EXPECT_FALSE(box_.HasPending());
    // And still once the box has been laid out and drawn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(EndInView(box_)) << "after line " << line;
    // Just before the last line break: the newest date's line.
    EXPECT_TRUE(InView(box_, box_.document()->characterCount() - 2)) << "after line " << line;
  }

  // The user goes back up to read: appends no longer pull the view down...
  box_.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  box_.AppendText("more\r\n");
  box_.ShowPending();
  EXPECT_EQ(box_.verticalScrollBar()->value(), 0);
  EXPECT_FALSE(EndInView(box_));
  // ...until the user comes back to the end.
  box_.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
  box_.AppendText("again\r\n");
  box_.ShowPending();
  EXPECT_TRUE(EndInView(box_));
}

TEST_F(ShownStatusBox, ANewTextIsShownFromItsTop) {
  for (int i = 0; i < 40; ++i) box_.AppendText("05 mai 2009\r\n");
  box_.ShowPending();
  box_.SetText("first line\r\nsecond\r\nthird\r\nfourth\r\nfifth\r\nsixth\r\nseventh");
  EXPECT_EQ(box_.verticalScrollBar()->value(), 0);
  EXPECT_TRUE(InView(box_, 0));
  // A line appended afterwards is followed again.
  box_.AppendText("\r\nImpossible de lire le dossier : /x");
  box_.ShowPending();
  EXPECT_TRUE(EndInView(box_));
}

// A text too long for the box is shown from its top, never below a legible size.
TEST_F(ShownStatusBox, AnOverlongTextShowsItsTopAtALegibleSize) {
  for (int i = 0; i < 40; ++i) box_.AppendText("05 mai 2009\r\n");
  box_.ShowPending();
  QString overlong = "Retrouvez le fichier";
  for (int i = 0; i < 12; ++i) overlong += "\r\nNon copiée : /home/utilisateur/photos/IMG_0001.jpg";
  box_.SetText(overlong);
  QCoreApplication::processEvents();
  EXPECT_EQ(box_.verticalScrollBar()->value(), 0);
  EXPECT_TRUE(InView(box_, 0));
  EXPECT_FALSE(EndInView(box_));
  EXPECT_GE(box_.document()->defaultFont().pointSizeF(), 7.0);

  // A new run writes at the box's own size again.
  box_.SetText("");
  EXPECT_EQ(box_.document()->defaultFont().pointSizeF(), box_.font().pointSizeF());
}

TEST(StatusBoxTest, TabLeavesTheBoxAndTypingStillGoesIn) {
  QWidget window;
  auto* before = new QLineEdit(&window);
  auto* box = new StatusBox(&window);
  auto* after = new QLineEdit(&window);
  QWidget::setTabOrder(before, box);
  QWidget::setTabOrder(box, after);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  box->setFocus();
  box->SetText("");
  QTest::keyClicks(box, "ab");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  EXPECT_EQ(box->Text(), "ab");
}

// --- quit signals --------------------------------------------------------------

TEST(QuitSignalsTest, EachQuitSignalArrivesOnTheEventLoopAndTheDefaultsComeBackAfter) {
  {
    QuitSignals quit;
    ASSERT_TRUE(quit.IsListening());
    QSignalSpy received(&quit, &QuitSignals::Received);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
      ASSERT_EQ(::raise(signal), 0);
      ASSERT_TRUE(received.wait(5000)) << "signal " << signal;
      EXPECT_EQ(received.takeFirst().at(0).toInt(), signal);
    }
  }
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace ordalis::test
