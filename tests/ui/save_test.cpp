// The save on the real window: the backup folder rebuilt whatever it held, the
// kept photos copied into it and counted, and what a save does when its photos
// lie in the backup folder, when a source is gone, and when a second click, a
// quit, a change of folder or the run's ticks come between two copies.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "photo_run.h"
#include "ui/toolkit/dir_list.h"
#include "ui/toolkit/status_box.h"
#include "window_fixture.h"

namespace ordalis::test {
namespace {

namespace fs = std::filesystem;

const QString kSaved = QStringLiteral(
    "Retrouvez le fichier de sauvegarde dans le répertoire Ordalis'\r\n"
    "  ATTENTION\r\n"
    "celui-ci est effacé et remplacé à chaque nouvel enregistrement.");
const QString kSaving = QStringLiteral("\r\n\r\nEnregistrement en cours");
const QString kNothing = QStringLiteral("Aucune photo ne correspond à la recherche.");

// Every name in a folder, hidden ones included, sorted.
QStringList Names(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

// Runs action from the event loop, as a user's input arriving while a handler
// lets events through.
void Soon(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

class Saving : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(place_.isValid());
    ASSERT_TRUE(backup_.isValid());
    photos_ = place_.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(photos_));
    backupPath_ = backup_.path();
  }

  // count photos of the pinned day, and one of another day that the run passes over.
  QStringList AddPhotos(int count) {
    QStringList paths;
    for (int i = 0; i < count; ++i) {
      paths.append(photos_ + "/p" + QString::number(i) + ".jpg");
      WriteFile(paths.back(), DatedPhoto("2009:09:05 12:34:56") + std::string(i, 'x'));
    }
    WriteFile(photos_ + "/other.jpg", DatedPhoto("2008:01:01 00:00:00"));
    return paths;
  }

  Form1& OpenAndWalk() {
    Form1& w = Open();
    EXPECT_TRUE(w.Dir1().SetPath(photos_));
    Walk(w);
    return w;
  }

  static void ClickSave(Form1& w) {
    ASSERT_TRUE(w.CmdEnregistre().isEnabled());
    QTest::mouseClick(&w.CmdEnregistre(), Qt::LeftButton);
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
    EXPECT_FALSE(w.CmdEnregistre().isEnabled());
  }

  QTemporaryDir place_;
  QString photos_;
  QString backupPath_;
};

TEST_F(Saving, TheFirstSaveMakesTheFolderAndCopiesTheKeptPhotosOneByOne) {
  const QStringList photos = AddPhotos(3);
  ASSERT_TRUE(QDir(backupPath_).removeRecursively());
  Form1& w = OpenAndWalk();
  ASSERT_EQ(w.SelectionCount(), 3);

  // Seen from the first events let through: after the first copy.
  QString statusDuring;
  QStringList backupDuring;
  Soon([&] {
    statusDuring = w.TxtDate().Text();
    backupDuring = Names(backupPath_);
  });
  ClickSave(w);

  EXPECT_EQ(statusDuring, kSaving);
  EXPECT_EQ(backupDuring, QStringList{"p0.jpg"});
  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"}));
  ExpectCopied(photos);
  EXPECT_EQ(w.TxtDate().Text(), kSaved);
  EXPECT_EQ(w.LblNbrphot().text(), "3");
  EXPECT_EQ(w.Label4().text(), "photos enregistrées");
  EXPECT_TRUE(w.Label4().isVisible());
  EXPECT_EQ(w.SelectionCount(), 0);
  EXPECT_EQ(w.List1().ListCount(), 0);
  ExpectSaveEnded(w);
  // The photos themselves are untouched.
  EXPECT_EQ(QDir(photos_).entryList(QDir::Files).size(), 4);
}

TEST_F(Saving, TheBackupFolderIsEmptiedOfWhatItMayRemoveAndNothingOutsideIsTouched) {
  const QString outside = place_.filePath("outside");
  const struct {
    const char* what;
    std::function<void(const QString& backup)> prepare;
    QStringList left;  // what stays beside the copies
  } cases[] = {
      {"a subfolder with files of its own",
       [](const QString& b) {
         ASSERT_TRUE(QDir().mkpath(b + "/sub/deeper"));
         WriteFile(b + "/sub/a.txt", "a");
         WriteFile(b + "/sub/deeper/b.jpg", "b");
         WriteFile(b + "/p0.jpg", "an older copy");
       },
       {}},
      {"a read-only file, where the removal stops",
       [](const QString& b) {
         WriteFile(b + "/locked.jpg", "kept");
         QFile::setPermissions(b + "/locked.jpg", QFile::ReadOwner | QFile::ReadGroup);
       },
       {"locked.jpg"}},
      {"a hidden file, which stays with its folder",
       [](const QString& b) {
         WriteFile(b + "/.hidden", "kept");
         WriteFile(b + "/old.jpg", "gone");
       },
       {".hidden"}},
      {"a link to a folder elsewhere",
       [&](const QString& b) {
         ASSERT_TRUE(QFile::link(outside, b + "/elsewhere"));
       },
       {}},
      {"the backup folder itself a link to a folder elsewhere",
       [&](const QString& b) {
         ASSERT_TRUE(QDir(b).removeRecursively());
         ASSERT_TRUE(QFile::link(outside, b));
       },
       {}},
  };

  const QStringList photos = AddPhotos(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir(backupPath_).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(backupPath_));
    ASSERT_TRUE(QDir().mkpath(outside));
    WriteFile(outside + "/precious.jpg", "not to be touched");
    c.prepare(backupPath_);

    Form1& w = OpenAndWalk();
    ClickSave(w);

    QStringList expected = QStringList{"p0.jpg", "p1.jpg"} + c.left;
    expected.sort();
    EXPECT_EQ(Names(backupPath_), expected);
    EXPECT_FALSE(QFileInfo(backupPath_).isSymLink());
    ExpectCopied(photos);
    EXPECT_EQ(Names(outside), QStringList{"precious.jpg"});
    EXPECT_EQ(ReadFile(outside + "/precious.jpg"), "not to be touched");
    EXPECT_EQ(w.TxtDate().Text(), kSaved);
    EXPECT_EQ(w.LblNbrphot().text(), "2");
    ExpectSaveEnded(w);
  }
}

TEST_F(Saving, APhotoGoneSinceTheRunIsNamedAndNotCounted) {
  const QStringList photos = AddPhotos(3);
  Form1& w = OpenAndWalk();
  ASSERT_TRUE(QFile::remove(photos[1]));

  ClickSave(w);
  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p2.jpg"}));
  EXPECT_EQ(w.LblNbrphot().text(), "2");
  EXPECT_EQ(w.TxtDate().Text(), kSaved + "\r\nNon copiée : " + photos[1]);
  EXPECT_EQ(w.SelectionCount(), 0);
  ExpectSaveEnded(w);
}

TEST_F(Saving, RefusesASelectionThatLiesInTheBackupFolder) {
  const QString link = place_.filePath("shortcut");
  ASSERT_TRUE(QFile::link(backupPath_, link));
  const struct {
    const char* what;
    QString folder;
  } cases[] = {
      {"the backup folder itself", backupPath_},
      {"a subfolder of it", backupPath_ + "/sub"},
      {"the backup folder through a link", link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir().mkpath(c.folder));
    WriteFile(c.folder + "/mine.jpg", DatedPhoto("2009:09:05 12:34:56"));
    const QStringList before = Names(backupPath_);

    Form1& w = Open();
    ASSERT_TRUE(w.Dir1().SetPath(c.folder));
    Walk(w);
    ASSERT_EQ(w.SelectionCount(), 1);
    ClickSave(w);

    EXPECT_EQ(w.TxtDate().Text(),
              "Enregistrement impossible : des photos sélectionnées se trouvent dans le "
              "répertoire de sauvegarde.");
    EXPECT_EQ(Names(backupPath_), before);
    EXPECT_EQ(ReadFile(c.folder + "/mine.jpg"), QByteArray::fromStdString(DatedPhoto("2009:09:05 12:34:56")));
    EXPECT_EQ(w.SelectionCount(), 1);
    EXPECT_EQ(w.List1().ListCount(), 1);
    EXPECT_EQ(w.LblNbrphot().text(), "1");
    EXPECT_TRUE(w.Timer1().isActive());
    EXPECT_TRUE(w.CmdEnregistre().isEnabled());
  }
}

TEST_F(Saving, WithNoSelectionLeftTheFolderIsRemadeEmptyAndTheLabelsStay) {
  AddPhotos(2);
  Form1& w = OpenAndWalk();
  WriteFile(backupPath_ + "/old.jpg", "gone");
  const QString empty = place_.filePath("empty");
  ASSERT_TRUE(QDir().mkpath(empty));
  ASSERT_TRUE(w.Dir1().SetPath(empty));
  ASSERT_EQ(w.SelectionCount(), 0);

  ClickSave(w);
  EXPECT_TRUE(QFileInfo(backupPath_).isDir());
  EXPECT_EQ(Names(backupPath_), QStringList{});
  EXPECT_EQ(w.TxtDate().Text(), kNothing);
  EXPECT_EQ(w.LblNbrphot().text(), "2");
  EXPECT_EQ(w.Label4().text(), "photos sélectionnées");
  ExpectSaveEnded(w);
}

TEST_F(Saving, ASecondClickDuringTheSaveDoesNothing) {
  AddPhotos(3);
  Form1& w = OpenAndWalk();

  bool clicked = false;
  Soon([&] {
    clicked = w.CmdEnregistre().isEnabled();
    QTest::mouseClick(&w.CmdEnregistre(), Qt::LeftButton);
  });
  ClickSave(w);
  ASSERT_TRUE(clicked) << "the second click must reach an enabled button";
  EXPECT_EQ(w.TxtDate().Text(), kSaved);
  EXPECT_EQ(w.LblNbrphot().text(), "3");
  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"}));
  ExpectSaveEnded(w);
}

TEST_F(Saving, AQuitDuringTheSaveStopsBeforeTheNextCopy) {
  AddPhotos(4);
  Form1& w = OpenAndWalk();

  Soon([&] { QTest::mouseClick(&w.Cmdquit(), Qt::LeftButton); });
  ClickSave(w);
  EXPECT_TRUE(w.Quitting());
  EXPECT_EQ(Names(backupPath_), QStringList{"p0.jpg"});
  EXPECT_EQ(w.TxtDate().Text(), kSaving);
  EXPECT_EQ(w.List1().ListCount(), 4);
}

TEST_F(Saving, TicksAndAChangeOfFolderDuringTheSaveCopyOnlyWhatWasThere) {
  // The walk is still going when the save starts: the photos kept during the
  // save are not copied, and the save ends the run.
  const QStringList photos = AddPhotos(8);
  Form1& w = Open();
  ASSERT_TRUE(w.Dir1().SetPath(photos_));
  int keptAtClick = -1;
  int fileAtClick = -1;
  AfterFile save(w, 2, [&] {
    Soon([&] {
      keptAtClick = w.SelectionCount();
      fileAtClick = w.File1().ListIndex();
      ClickSave(w);
    });
  });
  QTest::mouseClick(&w.CmdTri(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.Timer1().isActive(); }));
  ASSERT_GE(keptAtClick, 1);
  ASSERT_GT(w.File1().ListIndex(), fileAtClick) << "no tick came during the save";
  EXPECT_EQ(Names(backupPath_), QStringList(photos.mid(0, keptAtClick)).replaceInStrings(photos_ + "/", ""));
  EXPECT_EQ(w.LblNbrphot().text(), QString::number(keptAtClick));
  EXPECT_EQ(w.List1().ListCount(), 0);
  EXPECT_EQ(w.SelectionCount(), 0);
  EXPECT_FALSE(w.CmdEnregistre().isEnabled());

  // A change of folder between two copies empties the selection: the copies
  // left to do find no entry, and the save finds nothing to report.
  Walk(w);
  ASSERT_EQ(w.SelectionCount(), 8);
  const QString empty = place_.filePath("empty");
  ASSERT_TRUE(QDir().mkpath(empty));
  Soon([&] { ASSERT_TRUE(w.Dir1().SetPath(empty)); });
  ClickSave(w);
  EXPECT_EQ(Names(backupPath_), QStringList{"p0.jpg"});
  EXPECT_EQ(w.TxtDate().Text(), kNothing);
  EXPECT_EQ(w.LblNbrphot().text(), "8");
  ExpectSaveEnded(w);
}

}  // namespace
}  // namespace ordalis::test
