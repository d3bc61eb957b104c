// The save on the real window: the backup folder rebuilt, the kept photos copied
// into it with the progress shown, the outcome told first and truly, the window
// held still for the length of the save but for the quit cross, and what a save
// does when its photos lie in the backup folder or a step fails.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backup/save.h"
#include "photo_run.h"
#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/status_box.h"
#include "window_fixture.h"

namespace ordalis::test {
namespace {

namespace fs = std::filesystem;

const QString kSaved = QStringLiteral(
    "Retrouvez le fichier de sauvegarde dans le répertoire Ordalis'\r\n"
    "  ATTENTION\r\n"
    "celui-ci est effacé et remplacé à chaque nouvel enregistrement.");
const QString kFlushing = QStringLiteral("\r\n\r\nÉcriture sur le disque…");
const QString kRefused = QStringLiteral(
    "Enregistrement impossible : des photos sélectionnées se trouvent dans le répertoire de "
    "sauvegarde.");

QString Progress(int k, int n) {
  return QStringLiteral("\r\n\r\nEnregistrement en cours : %1 / %2").arg(k).arg(n);
}

// Every name in a folder, hidden ones included, sorted.
QStringList Names(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

// Runs action from the event loop, as a user's input arriving while the save
// lets the window's events through.
void Soon(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

// Waits, on the save's own thread, for the window to have done something.
bool WaitFor(const std::atomic<bool>& flag) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!flag && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag;
}

// A copy that holds the save on its first photo until the test lets it go.
struct HeldCopy {
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
  std::atomic<int> calls{0};

  FileCopier Copier() {
    return [this](const fs::path& from, const fs::path& to, std::error_code& error) {
      if (calls++ == 0) {
        entered = true;
        WaitFor(released);
      }
      return fs::copy_file(from, to, error);
    };
  }
};

class Saving : public WindowTest {
 public:
  void SetUp() override {
    ASSERT_TRUE(place_.isValid());
    ASSERT_TRUE(backup_.isValid());
    photos_ = place_.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(photos_));
    backupPath_ = backup_.path();
  }

  // A case may leave a plain file where the backup folder was, which the
  // temporary folder's own clean-up would leave behind.
  void TearDown() override {
    if (QFileInfo(backupPath_).isFile()) QFile::remove(backupPath_);
  }

  // count photos of the pinned day, and one of another day that the run passes over.
  QStringList AddPhotos(int count, const QString& folder = {}) {
    const QString into = folder.isEmpty() ? photos_ : folder;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
      paths.append(into + "/p" + QString::number(i) + ".jpg");
      WriteFile(paths.back(), DatedPhoto("2009:09:05 12:34:56") + std::string(i, 'x'));
    }
    WriteFile(into + "/other.jpg", DatedPhoto("2008:01:01 00:00:00"));
    return paths;
  }

  Form1& OpenAndWalk(const QString& folder = {}) {
    Form1& w = Open();
    EXPECT_TRUE(w.Controls().Dir1->SetPath(folder.isEmpty() ? photos_ : folder));
    Walk(w);
    return w;
  }

  static void ClickSave(Form1& w) {
    ASSERT_TRUE(w.Controls().CmdEnregistre->isEnabled());
    QTest::mouseClick(w.Controls().CmdEnregistre, Qt::LeftButton);
  }

  // Each photo's copy in the backup folder has the photo's bytes.
  void ExpectCopied(const QStringList& photos) {
    for (const QString& photo : photos) {
      const QString copy = backupPath_ + "/" + QFileInfo(photo).fileName();
      EXPECT_EQ(ReadFile(copy), ReadFile(photo)) << copy.toStdString();
    }
  }

  void ExpectSaveEnded(Form1& w) {
    EXPECT_FALSE(w.Timer1().isActive());
    EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
    EXPECT_TRUE(w.Controls().CmdTri->isEnabled());
    EXPECT_TRUE(w.Controls().Dir1->isEnabled());
    EXPECT_TRUE(w.Controls().Drive1->isEnabled());
  }

  QTemporaryDir place_;
  QString photos_;
  QString backupPath_;
};

TEST_F(Saving, CopiesTheKeptPhotosShowingProgressAndFlushesBeforeTheOutcome) {
  const QStringList photos = AddPhotos(3);
  ASSERT_TRUE(QDir(backupPath_).removeRecursively());
  Form1& w = OpenAndWalk();
  ASSERT_EQ(w.SelectionCount(), 3);

  // Each copy waits until the window has shown the photos handled before it, and
  // the flush until the window says it writes to the disk: the progress must
  // come while the copies run, from the window's own event loop.
  std::atomic<int> shown{-1};
  std::atomic<bool> flushShown{false};
  QStringList seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QString text = w.Controls().TxtDate->Text();
    if (seen.isEmpty() || seen.back() != text) seen.append(text);
    for (int k = 0; k <= 3; ++k) {
      if (text == Progress(k, 3)) shown = k;
    }
    if (text == kFlushing) flushShown = true;
  });
  watch.start(1);

  QStringList atFlush;
  SaveSteps steps;
  steps.copy = [&](const fs::path& from, const fs::path& to, std::error_code& error) {
    const int k = static_cast<int>(from.filename().string()[1] - '0');
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown < k && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return fs::copy_file(from, to, error);
  };
  steps.flush = [&](const std::string& folder) {
    WaitFor(flushShown);
    atFlush = Names(QString::fromStdString(folder));
    return FlushFileSystem(folder);
  };
  w.SaveHandler().SetSteps(steps);
  ClickSave(w);
  watch.stop();

  EXPECT_TRUE(seen.contains(Progress(0, 3)));
  EXPECT_TRUE(seen.contains(Progress(1, 3)));
  EXPECT_TRUE(seen.contains(Progress(2, 3)));
  EXPECT_TRUE(flushShown);
  EXPECT_EQ(atFlush, (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"})) << "the flush comes after the last copy";
  EXPECT_FALSE(seen.contains(kSaved + "\r\n" + backupPath_)) << "no outcome before the flush ended";

  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"}));
  ExpectCopied(photos);
  EXPECT_EQ(w.Controls().TxtDate->Text(), kSaved + "\r\n" + backupPath_);
  EXPECT_EQ(w.Controls().TxtDate->verticalScrollBar()->value(), 0);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");
  EXPECT_EQ(w.Controls().Label4->text(), "photos enregistrées");
  EXPECT_TRUE(w.Controls().Label4->isVisible());
  EXPECT_EQ(w.SelectionCount(), 0);
  EXPECT_EQ(w.List1().ListCount(), 0);
  ExpectSaveEnded(w);
  EXPECT_EQ(QDir(photos_).entryList(QDir::Files).size(), 4) << "the photos themselves stay";
}

TEST_F(Saving, EachFaultIsToldFirstWithItsCauseAndNothingOutsideTheBackupFolderChanges) {
  const QString outside = place_.filePath("outside");
  struct Case {
    const char* what;
    std::function<void(Saving& t, Form1& w)> prepare;  // after the walk
    QString firstLine;
    QString label;  // LblNbrphot afterwards
    QStringList after;  // lines after the first, folder line included
    QStringList backup;  // what the backup folder holds afterwards
  };
  const QString folderLine = "Répertoire de sauvegarde : " + backupPath_;
  const std::vector<Case> cases = {
      {"a photo gone since the run",
       [](Saving& t, Form1&) { ASSERT_TRUE(QFile::remove(t.photos_ + "/p1.jpg")); },
       "Enregistrement incomplet : 1 photo sur 3 non copiée (photo introuvable).", "2",
       {folderLine, "Non copiée : " + photos_ + "/p1.jpg"},
       {"p0.jpg", "p2.jpg"}},
      {"a read-only leftover of the last save",
       [](Saving& t, Form1&) {
         WriteFile(t.backupPath_ + "/locked.jpg", "old");
         QFile::setPermissions(t.backupPath_ + "/locked.jpg", QFile::ReadOwner);
       },
       "Enregistrement incomplet : l'ancienne sauvegarde n'a pas pu être effacée entièrement "
       "(fichier protégé en écriture).",
       "3", {folderLine, "Non effacé : " + backupPath_ + "/locked.jpg"},
       {"locked.jpg", "p0.jpg", "p1.jpg", "p2.jpg"}},
      {"a hidden leftover",
       [](Saving& t, Form1&) { WriteFile(t.backupPath_ + "/.hidden", "old"); },
       "Enregistrement incomplet : l'ancienne sauvegarde n'a pas pu être effacée entièrement "
       "(fichiers cachés).",
       "3", {folderLine, "Non effacé : " + backupPath_ + "/.hidden"},
       {".hidden", "p0.jpg", "p1.jpg", "p2.jpg"}},
      {"a copy cut short",
       [](Saving&, Form1& w) {
         SaveSteps steps;
         steps.copy = [](const fs::path& from, const fs::path& to, std::error_code&) {
           std::string bytes = ReadFile(QString::fromStdString(from.string())).toStdString();
           if (from.filename() == "p2.jpg") bytes.resize(bytes.size() / 2);
           WriteFile(QString::fromStdString(to.string()), bytes);
           return true;
         };
         w.SaveHandler().SetSteps(steps);
       },
       "Enregistrement incomplet : 1 photo sur 3 non copiée (copie incomplète).", "2",
       {folderLine, "Non copiée : " + photos_ + "/p2.jpg"},
       {"p0.jpg", "p1.jpg"}},
      {"a flush that fails",
       [](Saving&, Form1& w) {
         SaveSteps steps;
         steps.flush = [](const std::string&) { return std::make_error_code(std::errc::io_error); };
         w.SaveHandler().SetSteps(steps);
       },
       "Enregistrement incomplet : les photos n'ont pas pu être écrites sur le disque (erreur du "
       "disque).",
       "0", {folderLine},
       {"p0.jpg", "p1.jpg", "p2.jpg"}},
      {"a plain file bearing the backup folder's name",
       [](Saving& t, Form1&) {
         ASSERT_TRUE(QDir(t.backupPath_).removeRecursively());
         WriteFile(t.backupPath_, "not a folder");
       },
       "Enregistrement impossible : le répertoire de sauvegarde n'a pas pu être créé (un autre "
       "élément porte ce nom).",
       "0",
       {folderLine, "Non copiée : " + photos_ + "/p0.jpg", "Non copiée : " + photos_ + "/p1.jpg",
        "Non copiée : " + photos_ + "/p2.jpg"},
       {}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(photos_).removeRecursively();
    QDir().mkpath(photos_);
    QFile::setPermissions(backupPath_ + "/locked.jpg", QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(backupPath_);
    QDir(backupPath_).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(backupPath_));
    ASSERT_TRUE(QDir().mkpath(outside));
    WriteFile(outside + "/precious.jpg", "not to be touched");
    AddPhotos(3);
    Form1& w = OpenAndWalk();
    c.prepare(*this, w);
    const QStringList photosBefore = Names(photos_);

    ClickSave(w);

    const QStringList lines = w.Controls().TxtDate->Text().split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.front(), c.firstLine);
    EXPECT_EQ(lines.mid(1), c.after);
    EXPECT_EQ(w.Controls().LblNbrphot->text(), c.label);
    EXPECT_EQ(w.Controls().TxtDate->verticalScrollBar()->value(), 0) << "the first line is in view";
    EXPECT_EQ(Names(backupPath_), c.backup);
    for (const QString& name : c.backup) {
      if (name.startsWith("p")) {
        EXPECT_EQ(ReadFile(backupPath_ + "/" + name), ReadFile(photos_ + "/" + name));
      }
    }
    EXPECT_EQ(Names(photos_), photosBefore);
    EXPECT_EQ(Names(outside), QStringList{"precious.jpg"});
    EXPECT_EQ(ReadFile(outside + "/precious.jpg"), "not to be touched");
    ExpectSaveEnded(w);
  }
}

TEST_F(Saving, RefusesASelectionThatLiesInTheBackupFolderHoweverItIsReached) {
  const QString folderLink = place_.filePath("shortcut");
  ASSERT_TRUE(QFile::link(backupPath_, folderLink));
  const QString linksToFiles = place_.filePath("links");
  ASSERT_TRUE(QDir().mkpath(linksToFiles));
  const struct {
    const char* what;
    QString folder;    // walked by the run
    QString photo;     // the file that must survive
  } cases[] = {
      {"the backup folder itself", backupPath_, backupPath_ + "/mine.jpg"},
      {"a subfolder of it", backupPath_ + "/sub", backupPath_ + "/sub/mine.jpg"},
      {"the backup folder through a link to it", folderLink, backupPath_ + "/mine.jpg"},
      {"a link to a file inside it", linksToFiles, backupPath_ + "/mine.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(c.photo).path()));
    WriteFile(c.photo, DatedPhoto("2009:09:05 12:34:56"));
    QFile::remove(linksToFiles + "/mine.jpg");
    ASSERT_TRUE(QFile::link(backupPath_ + "/mine.jpg", linksToFiles + "/mine.jpg"));
    const QStringList before = Names(backupPath_);

    Form1& w = Open();
    ASSERT_TRUE(w.Controls().Dir1->SetPath(c.folder));
    Walk(w);
    ASSERT_GE(w.SelectionCount(), 1);
    const int kept = w.SelectionCount();
    ClickSave(w);

    EXPECT_EQ(w.Controls().TxtDate->Text(), kRefused);
    EXPECT_EQ(Names(backupPath_), before);
    EXPECT_EQ(ReadFile(c.photo), QByteArray::fromStdString(DatedPhoto("2009:09:05 12:34:56")));
    EXPECT_EQ(w.SelectionCount(), kept);
    EXPECT_TRUE(w.Timer1().isActive());
    EXPECT_TRUE(w.Controls().CmdEnregistre->isEnabled());
  }
}

TEST_F(Saving, EnregistrerIsEnabledExactlyWhileTheSelectionHoldsAPhoto) {
  AddPhotos(1);
  const QString empty = place_.filePath("empty");
  const QString more = place_.filePath("more");
  ASSERT_TRUE(QDir().mkpath(empty));
  ASSERT_TRUE(QDir().mkpath(more));
  AddPhotos(2, more);
  Form1& w = OpenAndWalk();
  EXPECT_TRUE(w.Controls().CmdEnregistre->isEnabled());
  WriteFile(backupPath_ + "/old.jpg", "the last save");

  ASSERT_TRUE(w.Controls().Dir1->SetPath(empty));
  EXPECT_EQ(w.SelectionCount(), 0);
  EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
  QTest::mouseClick(w.Controls().CmdEnregistre, Qt::LeftButton);
  EXPECT_EQ(Names(backupPath_), QStringList{"old.jpg"}) << "a click on the disabled button removes nothing";

  // The run goes on over the new folder and enables the button at its first keep.
  ASSERT_TRUE(w.Controls().Dir1->SetPath(more));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Walked(w); }));
  EXPECT_EQ(w.SelectionCount(), 2);
  EXPECT_TRUE(w.Controls().CmdEnregistre->isEnabled());
}

TEST_F(Saving, DuringTheSaveOnlyTheQuitCrossActsAndTheSelectionAtTheClickIsSaved) {
  const QStringList photos = AddPhotos(3);
  ASSERT_TRUE(QDir().mkpath(photos_ + "/inner"));
  Form1& w = OpenAndWalk();
  ASSERT_EQ(w.SelectionCount(), 3);

  HeldCopy held;
  SaveSteps steps;
  steps.copy = held.Copier();
  w.SaveHandler().SetSteps(steps);
  bool triedEverything = false;
  Soon([&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.entered.load(); }));
    EXPECT_FALSE(w.Controls().CmdTri->isEnabled());
    EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
    EXPECT_FALSE(w.Controls().Dir1->isEnabled());
    EXPECT_FALSE(w.Controls().Drive1->isEnabled());
    EXPECT_TRUE(w.Controls().Cmdquit->isEnabled());
    // "Trier", a change of folder by the keyboard and by the mouse, a second save.
    QTest::mouseClick(w.Controls().CmdTri, Qt::LeftButton);
    QTreeWidgetItem* inner = w.Controls().Dir1->currentItem()->child(0);
    w.Controls().Dir1->setCurrentItem(inner);
    QTest::keyClick(w.Controls().Dir1, Qt::Key_Return);
    QTest::mouseDClick(w.Controls().Dir1->viewport(), Qt::LeftButton, {},
                       w.Controls().Dir1->visualItemRect(inner).center());
    QTest::mouseClick(w.Controls().CmdEnregistre, Qt::LeftButton);
    // The window still draws: the progress is there to be seen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.Controls().TxtDate->Text() == Progress(0, 3); }));
    triedEverything = true;
    held.released = true;
  });
  ClickSave(w);

  ASSERT_TRUE(triedEverything);
  EXPECT_EQ(held.calls, 3) << "a second save copied again";
  EXPECT_EQ(w.Controls().Dir1->Path(), photos_);
  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"}));
  ExpectCopied(photos);
  EXPECT_EQ(w.Controls().TxtDate->Text(), kSaved + "\r\n" + backupPath_);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");
  EXPECT_EQ(w.List1().ListCount(), 0);
  ExpectSaveEnded(w);
}

TEST_F(Saving, AQuitDuringTheSaveStopsBeforeTheNextCopy) {
  AddPhotos(4);
  Form1& w = OpenAndWalk();

  HeldCopy held;
  SaveSteps steps;
  steps.copy = held.Copier();
  w.SaveHandler().SetSteps(steps);
  Soon([&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.entered.load(); }));
    QTest::mouseClick(w.Controls().Cmdquit, Qt::LeftButton);
  });
  ClickSave(w);
  EXPECT_TRUE(w.Quitting());
  EXPECT_EQ(w.Controls().TxtDate->Text(), Progress(0, 4));
  EXPECT_EQ(w.List1().ListCount(), 4);

  held.released = true;
  form_.reset();  // waits for the copy under way
  EXPECT_EQ(held.calls, 1);
  EXPECT_EQ(Names(backupPath_), QStringList{"p0.jpg"});
}

TEST_F(Saving, TheQuitCrossStillActsWhileTheCopiesAreWrittenToTheDisk) {
  AddPhotos(2);
  Form1& w = OpenAndWalk();

  std::atomic<bool> flushing{false};
  std::atomic<bool> released{false};
  std::atomic<bool> returned{false};
  SaveSteps steps;
  steps.flush = [&](const std::string&) {
    flushing = true;
    WaitFor(released);
    returned = true;
    return std::error_code();
  };
  w.SaveHandler().SetSteps(steps);
  bool shown = false;
  Soon([&] {
    ASSERT_TRUE(QTest::qWaitFor([&] { return flushing.load(); }));
    shown = QTest::qWaitFor([&] { return w.Controls().TxtDate->Text() == kFlushing; });
    QTest::mouseClick(w.Controls().Cmdquit, Qt::LeftButton);
  });
  ClickSave(w);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(w.Quitting());
  EXPECT_EQ(w.Controls().TxtDate->Text(), kFlushing)
      << "no outcome is told for a flush that did not end";
  EXPECT_EQ(w.List1().ListCount(), 2);

  // The program ending need not wait for the flush; this test waits, since the
  // flush it put in place uses its own variables.
  form_.reset();
  released = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }));
}

}  // namespace
}  // namespace ordalis::test
