// The save on the real window: the backup folder rebuilt, the kept photos copied
// into it with the progress shown, the outcome told first and truly, every text
// of it word for word, the window held still for the length of the save but for
// the quit cross, a quit at each step, and what a save does when its photos lie
// in the backup folder or a step fails.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "backup/save.h"
#include "photo_run.h"
#include "support/file_helpers.h"
#include "support/mounts.h"
#include "support/privileges.h"
#include "support/wait.h"
#include "toolkit/dir_list.h"
#include "toolkit/drive_list.h"
#include "toolkit/quit_signals.h"
#include "toolkit/run_timer.h"
#include "toolkit/status_box.h"
#include "window_fixture.h"

namespace ordalis::test {
namespace {

namespace fs = std::filesystem;

// The outcome of a save without fault, letter for letter: "fichier" where a
// folder is meant, and the name with its apostrophe, are the program's own.
const QString kSaved = QStringLiteral(
    "Retrouvez le fichier de sauvegarde dans le répertoire Ordalis'\r\n"
    "  ATTENTION\r\n"
    "celui-ci est effacé et remplacé à chaque nouvel enregistrement.");
const QString kFlushing = QStringLiteral("\r\n\r\nÉcriture sur le disque…");
const QString kRefused = QStringLiteral(
    "Enregistrement impossible : des photos sélectionnées se trouvent dans le répertoire de "
    "sauvegarde.");
const QString kNothingToSave = QStringLiteral("Aucune photo ne correspond à la recherche.");
// Letter for letter, even for a single photo.
const QString kPhotosSaved = QStringLiteral("photos enregistrées");

QString Progress(int k, int n) {
  return QStringLiteral("\r\n\r\nEnregistrement en cours : %1 / %2").arg(k).arg(n);
}

// Every name in a folder, hidden ones included, sorted.
QStringList Names(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

// Waits, on the save's own thread, for the test or the window to have done something.
bool WaitFor(const std::function<bool()>& done) { return test::Eventually(done); }
bool WaitFor(const std::atomic<bool>& flag) { return WaitFor([&flag] { return flag.load(); }); }

// The path of a file a save's step was handed open.
QString PathOf(int fd) { return QFile::decodeName(QByteArray::fromStdString(test::PathOf(fd).string())); }

// A copy that holds the save on one photo until released. Once stopped, a save
// starts no other copy; one that did would be held here too, until the test
// ends, and counted.
struct HeldCopy {
  explicit HeldCopy(int heldCall = 0, bool holdLater = false) : heldCall(heldCall), holdLater(holdLater) {}

  const int heldCall;  // 0 for the first copy
  const bool holdLater;
  // What releases the held copy; the test's own flag unless set.
  std::function<bool()> releasedBy;
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
  std::atomic<bool> laterReleased{false};
  std::atomic<int> calls{0};
  std::atomic<int> returned{0};

  CopyWriter Writer() {
    return [this](int photo, int copy, const std::atomic<bool>& stop) {
      const int call = calls++;
      struct Returns {
        std::atomic<int>& count;
        ~Returns() { ++count; }
      } returns{returned};
      if (call == heldCall) {
        entered = true;
        if (releasedBy) {
          WaitFor(releasedBy);
        } else {
          WaitFor(released);
        }
      } else if (call > heldCall && holdLater) {
        WaitFor(laterReleased);
      }
      return WriteBytes(photo, copy, stop);
    };
  }
};

class Saving : public WindowTest {
 public:
  using WindowTest::backupPath_;

  void SetUp() override {
    ASSERT_TRUE(place_.isValid());
    ASSERT_TRUE(backup_.isValid());
    photos_ = place_.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(photos_));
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
    EXPECT_TRUE(GoTo(w, folder.isEmpty() ? photos_ : folder));
    Walk(w);
    return w;
  }

  static void ClickSave(Form1& w) {
    ASSERT_TRUE(w.Controls().CmdEnregistre->isEnabled());
    QTest::mouseClick(w.Controls().CmdEnregistre, Qt::LeftButton);
  }

  // Clicks "Enregistrer" with the copies written through held, and waits until
  // the held copy has begun.
  static void SaveHeld(Form1& w, HeldCopy& held) {
    SaveSteps steps;
    steps.copy.write = held.Writer();
    w.SaveHandler().SetSteps(steps);
    ClickSave(w);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.entered.load(); }));
  }

  // Clicks "Enregistrer" and waits for the save's outcome.
  static void SaveAndWait(Form1& w) {
    QSignalSpy finished(&w.SaveHandler(), &Save::finished);
    ClickSave(w);
    ASSERT_TRUE(finished.wait(10000)) << "the save did not end";
  }

  // Each photo's copy in the backup folder has the photo's bytes.
  void ExpectCopied(const QStringList& photos) {
    for (const QString& photo : photos) {
      const QString copy = backupPath_ + "/" + QFileInfo(photo).fileName();
      EXPECT_EQ(ReadFile(copy), ReadFile(photo)) << copy.toStdString();
    }
  }

  static void ExpectHeld(Form1& w) {
    EXPECT_FALSE(w.Controls().CmdTri->isEnabled());
    EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
    EXPECT_FALSE(w.Controls().Dir1->isEnabled());
    EXPECT_FALSE(w.Controls().Drive1->isEnabled());
    EXPECT_TRUE(w.Controls().Cmdquit->isEnabled());
  }

  static void ExpectSaveEnded(Form1& w) {
    EXPECT_FALSE(w.Timer1().isActive());
    EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
    EXPECT_TRUE(w.Controls().CmdTri->isEnabled());
    EXPECT_TRUE(w.Controls().Dir1->isEnabled());
    EXPECT_TRUE(w.Controls().Drive1->isEnabled());
  }

  QTemporaryDir place_;
  QString photos_;
};

TEST_F(Saving, CopiesTheKeptPhotosShowingProgressAndFlushesBeforeTheOutcome) {
  const QStringList photos = AddPhotos(3);
  ASSERT_TRUE(QDir(backupPath_).removeRecursively());
  Form1& w = OpenAndWalk();
  ASSERT_EQ(w.List1().Count(), 3);

  // Each copy waits until the window has shown the photos handled before it, and
  // the flush until the window says it writes to the disk: the progress must
  // come while the copies run, from the window's own event loop.
  std::atomic<int> shown{-1};
  std::atomic<bool> flushShown{false};
  std::atomic<bool> flushEnded{false};
  bool outcomeBeforeFlushEnded = false;
  QStringList seen;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const QString text = w.Controls().TxtDate->Text();
    if (seen.isEmpty() || seen.back() != text) seen.append(text);
    for (int k = 0; k <= 3; ++k) {
      if (text == Progress(k, 3)) shown = k;
    }
    if (text == kFlushing) flushShown = true;
    if (text.startsWith(kSaved) && !flushEnded) outcomeBeforeFlushEnded = true;
  });
  watch.start(1);

  QStringList atFlush;
  SaveSteps steps;
  steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    const int k = QFileInfo(PathOf(photo)).fileName().at(1).digitValue();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shown < k && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return WriteBytes(photo, copy, stop);
  };
  steps.flush = [&](int folder) {
    WaitFor(flushShown);
    atFlush = Names(backupPath_);
    const Outcome<void> flushed = FlushFolder(folder);
    flushEnded = true;
    return flushed;
  };
  w.SaveHandler().SetSteps(steps);
  SaveAndWait(w);
  watch.stop();

  EXPECT_TRUE(seen.contains(Progress(0, 3)));
  EXPECT_TRUE(seen.contains(Progress(1, 3)));
  EXPECT_TRUE(seen.contains(Progress(2, 3)));
  EXPECT_TRUE(flushShown);
  EXPECT_EQ(atFlush, (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"})) << "the flush comes after the last copy";
  EXPECT_FALSE(outcomeBeforeFlushEnded);

  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"}));
  ExpectCopied(photos);
  EXPECT_EQ(w.Controls().TxtDate->Text(), kSaved + "\r\n" + backupPath_);
  EXPECT_EQ(w.Controls().TxtDate->verticalScrollBar()->value(), 0);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");
  EXPECT_EQ(w.Controls().Label4->text(), kPhotosSaved);
  EXPECT_TRUE(w.Controls().Label4->isVisible());
  EXPECT_EQ(w.List1().Count(), 0);
  EXPECT_TRUE(w.List1().Paths().empty());
  ExpectSaveEnded(w);
  EXPECT_EQ(QDir(photos_).entryList(QDir::Files).size(), 4) << "the photos themselves stay";
}

TEST_F(Saving, OnePhotoSavedReadsOnePhotosEnregistrees) {
  const QStringList photos = AddPhotos(1);
  Form1& w = OpenAndWalk();
  ASSERT_EQ(w.Controls().Label4->text(), "photos sélectionnées");
  SaveAndWait(w);
  ExpectCopied(photos);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "1");
  EXPECT_EQ(w.Controls().Label4->text(), kPhotosSaved);
  EXPECT_EQ(w.Controls().TxtDate->Text(), kSaved + "\r\n" + backupPath_);
}

// A save called with nothing to save (only code can: the button is disabled
// then) says so and leaves the last backup as it is.
TEST_F(Saving, NothingToSaveIsSaidAndTheLastBackupStays) {
  WriteFile(photos_ + "/other.jpg", DatedPhoto("2008:01:01 00:00:00"));
  WriteFile(backupPath_ + "/old.jpg", "the last save");
  Form1& w = OpenAndWalk();
  ASSERT_EQ(w.List1().Count(), 0);
  ASSERT_FALSE(w.Controls().CmdEnregistre->isEnabled());

  QSignalSpy finished(&w.SaveHandler(), &Save::finished);
  w.SaveHandler().CmdEnregistre_Click();
  EXPECT_EQ(w.Controls().TxtDate->Text(), kNothingToSave);
  EXPECT_EQ(Names(backupPath_), QStringList{"old.jpg"});
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "0");
  EXPECT_EQ(w.Controls().Label4->text(), "photo sélectionnée");
  EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
  EXPECT_EQ(finished.count(), 0);
}

struct FaultCase {
  const char* name;
  Need need;
  // After the walk: puts the fault in place; may keep what it mounted in mounts.
  std::function<void(Saving& t, Form1& w, std::vector<std::unique_ptr<ScopedMount>>& mounts)> prepare;
  const char* firstLine;  // UTF-8; "{photos}" stands for the photos' folder
  const char* label;      // LblNbrphot afterwards
  // Lines after the first, UTF-8, the folder line included; "{photos}" and
  // "{backup}" stand for the photos' and the backup's folders.
  std::vector<const char*> after;
  std::vector<const char*> backup;  // what the backup folder holds afterwards
  // The backup folder elsewhere, under the place: made before the window opens.
  std::function<QString(Saving& t, std::vector<std::unique_ptr<ScopedMount>>& mounts)> backupAt = {};
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class SaveFaults : public Saving, public ::testing::WithParamInterface<FaultCase> {};

// A backup folder on a small disk of its own, mounted at `place` under the
// test's folder; an empty path when the mount fails.
auto BackupOnADiskOfItsOwn(const char* place, unsigned long flags = 0) {
  return [place, flags](Saving& t, std::vector<std::unique_ptr<ScopedMount>>& mounts) {
    const QString disk = t.place_.filePath(place);
    mounts.push_back(std::make_unique<ScopedMount>(disk.toStdString(), "tmpfs", "size=1m", flags));
    return mounts.back()->Mounted() ? disk + "/Sauvegarde Ordalis" : QString();
  };
}

QString Filled(const char* utf8, const QString& photos, const QString& backup) {
  return QString::fromUtf8(utf8).replace("{photos}", photos).replace("{backup}", backup);
}

TEST_P(SaveFaults, EachFaultIsToldFirstWithItsCauseAndNothingOutsideTheBackupFolderChanges) {
  const FaultCase& c = GetParam();
  if (const std::string unmet = Unmet(c.need); !unmet.empty()) GTEST_SKIP() << unmet;
  std::vector<std::unique_ptr<ScopedMount>> mounts;
  if (c.backupAt) {
    backupPath_ = c.backupAt(*this, mounts);
    ASSERT_FALSE(backupPath_.isEmpty());
  }
  const QString outside = place_.filePath("outside");
  ASSERT_TRUE(QDir().mkpath(outside));
  WriteFile(outside + "/precious.jpg", "not to be touched");
  AddPhotos(3);
  Form1& w = OpenAndWalk();
  ASSERT_EQ(w.List1().Count(), 3);
  c.prepare(*this, w, mounts);
  const QStringList photosBefore = Names(photos_);

  SaveAndWait(w);

  const QStringList lines = w.Controls().TxtDate->Text().split(QStringLiteral("\r\n"));
  EXPECT_EQ(lines.front(), Filled(c.firstLine, photos_, backupPath_));
  QStringList after;
  for (const char* line : c.after) after.append(Filled(line, photos_, backupPath_));
  EXPECT_EQ(lines.mid(1), after);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), c.label);
  EXPECT_EQ(w.Controls().Label4->text(), kPhotosSaved);
  EXPECT_EQ(w.Controls().TxtDate->verticalScrollBar()->value(), 0) << "the first line is in view";
  QStringList backup;
  for (const char* name : c.backup) backup.append(name);
  EXPECT_EQ(Names(backupPath_), backup);
  for (const QString& name : backup) {
    if (name.startsWith("p")) {
      EXPECT_EQ(ReadFile(backupPath_ + "/" + name), ReadFile(photos_ + "/" + name));
    }
  }
  EXPECT_EQ(Names(photos_), photosBefore);
  EXPECT_EQ(Names(outside), QStringList{"precious.jpg"});
  EXPECT_EQ(ReadFile(outside + "/precious.jpg"), "not to be touched");
  EXPECT_EQ(w.List1().Count(), 0);
  ExpectSaveEnded(w);
}

// A copy that writes half of the photos it is given by name.
SaveSteps CuttingShort(std::vector<std::string> names) {
  SaveSteps steps;
  steps.copy.write = [names](int photo, int copy, const std::atomic<bool>&) -> Outcome<void> {
    const QString path = PathOf(photo);
    QByteArray bytes = ReadFile(path);
    for (const std::string& name : names) {
      if (QFileInfo(path).fileName().toStdString() == name) bytes.resize(bytes.size() / 2);
    }
    if (::write(copy, bytes.constData(), static_cast<std::size_t>(bytes.size())) != bytes.size()) {
      return LastFailure("write", copy);
    }
    return {};  // as a copy that believed itself done
  };
  return steps;
}

void Remove(const QString& path) { ASSERT_TRUE(QFile::remove(path)) << path.toStdString(); }

const char kFolderLine[] = "Répertoire de sauvegarde : {backup}";

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaults,
    ::testing::Values(
        FaultCase{"a_photo_gone_since_the_run", Need::kNothing,
                  [](Saving& t, Form1&, auto&) { Remove(t.photos_ + "/p1.jpg"); },
                  "Enregistrement incomplet : 1 photo sur 3 non copiée (photo introuvable).", "2",
                  {kFolderLine, "Non copiée : {photos}/p1.jpg"},
                  {"p0.jpg", "p2.jpg"}},
        // The count of photos left out comes before the count of the selection.
        FaultCase{"two_photos_gone_since_the_run", Need::kNothing,
                  [](Saving& t, Form1&, auto&) {
                    Remove(t.photos_ + "/p0.jpg");
                    Remove(t.photos_ + "/p2.jpg");
                  },
                  "Enregistrement incomplet : 2 photos sur 3 non copiées (photo introuvable).", "1",
                  {kFolderLine, "Non copiée : {photos}/p0.jpg", "Non copiée : {photos}/p2.jpg"},
                  {"p1.jpg"}},
        // The causes in the order first met, each once.
        FaultCase{"photos_left_out_for_two_causes", Need::kNothing,
                  [](Saving& t, Form1& w, auto&) {
                    Remove(t.photos_ + "/p0.jpg");
                    w.SaveHandler().SetSteps(CuttingShort({"p1.jpg", "p2.jpg"}));
                  },
                  "Enregistrement incomplet : 3 photos sur 3 non copiées (photo introuvable, copie "
                  "incomplète).",
                  "0",
                  {kFolderLine, "Non copiée : {photos}/p0.jpg", "Non copiée : {photos}/p1.jpg",
                   "Non copiée : {photos}/p2.jpg"},
                  {}},
        FaultCase{"a_copy_cut_short", Need::kNothing,
                  [](Saving&, Form1& w, auto&) { w.SaveHandler().SetSteps(CuttingShort({"p2.jpg"})); },
                  "Enregistrement incomplet : 1 photo sur 3 non copiée (copie incomplète).", "2",
                  {kFolderLine, "Non copiée : {photos}/p2.jpg"},
                  {"p0.jpg", "p1.jpg"}},
        FaultCase{"a_photo_changed_during_its_copy", Need::kNothing,
                  [](Saving&, Form1& w, auto&) {
                    SaveSteps steps;
                    steps.copy.write = [](int photo, int copy, const std::atomic<bool>& stop) {
                      const Outcome<void> written = WriteBytes(photo, copy, stop);
                      if (QFileInfo(PathOf(photo)).fileName() == "p1.jpg") {
                        QFile grown(PathOf(photo));
                        if (grown.open(QIODevice::Append)) grown.write("more");
                      }
                      return written;
                    };
                    w.SaveHandler().SetSteps(steps);
                  },
                  "Enregistrement incomplet : 1 photo sur 3 non copiée (photo modifiée pendant la "
                  "copie).",
                  "2", {kFolderLine, "Non copiée : {photos}/p1.jpg"},
                  {"p0.jpg", "p2.jpg"}},
        FaultCase{"a_read_only_leftover_of_the_last_save", Need::kNothing,
                  [](Saving& t, Form1&, auto&) {
                    WriteFile(t.backupPath_ + "/locked.jpg", "old");
                    QFile::setPermissions(t.backupPath_ + "/locked.jpg", QFile::ReadOwner);
                  },
                  "Enregistrement incomplet : l'ancienne sauvegarde n'a pas pu être effacée "
                  "entièrement (fichier protégé en écriture).",
                  "3", {kFolderLine, "Non effacé : {backup}/locked.jpg"},
                  {"locked.jpg", "p0.jpg", "p1.jpg", "p2.jpg"}},
        FaultCase{"a_hidden_leftover", Need::kNothing,
                  [](Saving& t, Form1&, auto&) { WriteFile(t.backupPath_ + "/.hidden", "old"); },
                  "Enregistrement incomplet : l'ancienne sauvegarde n'a pas pu être effacée "
                  "entièrement (fichiers cachés).",
                  "3", {kFolderLine, "Non effacé : {backup}/.hidden"},
                  {".hidden", "p0.jpg", "p1.jpg", "p2.jpg"}},
        FaultCase{"a_disk_mounted_in_the_old_backup", Need::kMount,
                  [](Saving& t, Form1&, auto& mounts) {
                    mounts.push_back(std::make_unique<ScopedMount>(
                        (t.backupPath_ + "/mounted").toStdString(), "tmpfs", "size=1m"));
                    ASSERT_TRUE(mounts.back()->Mounted());
                    WriteFile(t.backupPath_ + "/mounted/other disk.jpg", "on another disk");
                  },
                  "Enregistrement incomplet : l'ancienne sauvegarde n'a pas pu être effacée "
                  "entièrement (un autre disque y est monté).",
                  "3", {kFolderLine, "Non effacé : {backup}/mounted"},
                  {"mounted", "p0.jpg", "p1.jpg", "p2.jpg"}},
        FaultCase{"a_flush_that_fails", Need::kNothing,
                  [](Saving&, Form1& w, auto&) {
                    SaveSteps steps;
                    steps.flush = [](int) -> Outcome<void> { return SystemFailure(EIO); };
                    w.SaveHandler().SetSteps(steps);
                  },
                  "Enregistrement incomplet : les photos n'ont pas pu être écrites sur le disque "
                  "(erreur du disque).",
                  "0",
                  {kFolderLine, "Non copiée : {photos}/p0.jpg", "Non copiée : {photos}/p1.jpg",
                   "Non copiée : {photos}/p2.jpg"},
                  {"p0.jpg", "p1.jpg", "p2.jpg"}},
        // The folder removed once the first copy bears its name: no line says
        // where the photos went, since they went with it, and none is counted,
        // so that each is named as not copied.
        FaultCase{"the_backup_folder_removed_during_the_save", Need::kNothing,
                  [](Saving& t, Form1& w, auto&) {
                    SaveSteps steps;
                    steps.copy.write = [backup = t.backupPath_](int photo, int copy, const std::atomic<bool>& stop) {
                      if (QFileInfo(PathOf(photo)).fileName() == "p1.jpg") {
                        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(backup + "/p0.jpg"); }));
                        EXPECT_TRUE(QDir(backup).removeRecursively());
                      }
                      return WriteBytes(photo, copy, stop);
                    };
                    w.SaveHandler().SetSteps(steps);
                  },
                  "Enregistrement incomplet : le répertoire de sauvegarde a été supprimé pendant "
                  "l'enregistrement.",
                  "0",
                  {kFolderLine, "Non copiée : {photos}/p0.jpg", "Non copiée : {photos}/p1.jpg",
                   "Non copiée : {photos}/p2.jpg"},
                  {}},
        FaultCase{"a_plain_file_bearing_the_backup_folders_name", Need::kNothing,
                  [](Saving& t, Form1&, auto&) {
                    ASSERT_TRUE(QDir(t.backupPath_).removeRecursively());
                    WriteFile(t.backupPath_, "not a folder");
                  },
                  "Enregistrement impossible : le répertoire de sauvegarde n'a pas pu être créé (un "
                  "autre élément porte ce nom).",
                  "0",
                  {kFolderLine, "Non copiée : {photos}/p0.jpg", "Non copiée : {photos}/p1.jpg",
                   "Non copiée : {photos}/p2.jpg"},
                  {}},
        FaultCase{"a_backup_folder_on_a_read_only_disk", Need::kMount,
                  [](Saving&, Form1&, auto&) {},
                  "Enregistrement impossible : le répertoire de sauvegarde n'a pas pu être créé "
                  "(disque en lecture seule).",
                  "0",
                  {kFolderLine, "Non copiée : {photos}/p0.jpg", "Non copiée : {photos}/p1.jpg",
                   "Non copiée : {photos}/p2.jpg"},
                  {},
                  BackupOnADiskOfItsOwn("program", MS_RDONLY)},
        // A disk that took writes when the save began and answers "read-only"
        // since has failed, as ext4 does after an error of its device.
        FaultCase{"a_disk_turned_read_only_during_the_save", Need::kMount,
                  [](Saving& t, Form1& w, auto&) {
                    SaveSteps steps;
                    const std::string disk = QFileInfo(t.backupPath_).path().toStdString();
                    steps.removing = [disk](const std::atomic<bool>&) {
                      EXPECT_EQ(::mount("none", disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
                    };
                    w.SaveHandler().SetSteps(steps);
                  },
                  "Enregistrement incomplet : 3 photos sur 3 non copiées (erreur du disque).",
                  "0",
                  {kFolderLine, "Non copiée : {photos}/p0.jpg", "Non copiée : {photos}/p1.jpg",
                   "Non copiée : {photos}/p2.jpg"},
                  {},
                  BackupOnADiskOfItsOwn("stick")},
        FaultCase{"a_program_folder_this_user_may_not_write", Need::kPermissions,
                  [](Saving&, Form1&, auto&) {},
                  "Enregistrement impossible : le répertoire de sauvegarde n'a pas pu être créé "
                  "(accès refusé).",
                  "0",
                  {kFolderLine, "Non copiée : {photos}/p0.jpg", "Non copiée : {photos}/p1.jpg",
                   "Non copiée : {photos}/p2.jpg"},
                  {},
                  [](Saving& t, auto&) {
                    const QString program = t.place_.filePath("program");
                    if (!QDir().mkpath(program)) return QString();
                    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
                    return program + "/Sauvegarde Ordalis";
                  }}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  Need need;
  const char* walked;  // the folder the run walks, under the place
  const char* photo;   // the file that must survive, under the backup folder
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class Refusals : public Saving, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, ASelectionThatLiesInTheBackupFolderIsRefusedHoweverItIsReached) {
  const RefusalCase& c = GetParam();
  if (const std::string unmet = Unmet(c.need); !unmet.empty()) GTEST_SKIP() << unmet;
  ASSERT_TRUE(QFile::link(backupPath_, place_.filePath("shortcut")));
  ASSERT_TRUE(QDir().mkpath(place_.filePath("links")));
  const QString photo = backupPath_ + "/" + c.photo;
  ASSERT_TRUE(QDir().mkpath(QFileInfo(photo).path()));
  WriteFile(photo, DatedPhoto("2009:09:05 12:34:56"));
  ASSERT_TRUE(QFile::link(backupPath_ + "/mine.jpg", place_.filePath("links/mine.jpg")));
  std::unique_ptr<ScopedMount> second;
  if (c.need == Need::kMount) {
    second = std::make_unique<ScopedMount>(place_.filePath("second").toStdString(), nullptr, nullptr,
                                           MS_BIND, backupPath_.toStdString().c_str());
    ASSERT_TRUE(second->Mounted());
  }
  const QStringList before = Names(backupPath_);

  const QString walked = QString::fromUtf8(c.walked).replace("{backup}", backupPath_);
  Form1& w = OpenAndWalk(walked.startsWith('/') ? walked : place_.filePath(walked));
  ASSERT_GE(w.List1().Count(), 1);
  const std::vector<std::string> kept = w.List1().Paths();
  QSignalSpy finished(&w.SaveHandler(), &Save::finished);
  ClickSave(w);

  EXPECT_EQ(w.Controls().TxtDate->Text(), kRefused);
  EXPECT_EQ(Names(backupPath_), before);
  EXPECT_EQ(ReadFile(photo), QByteArray::fromStdString(DatedPhoto("2009:09:05 12:34:56")));
  EXPECT_EQ(w.List1().Paths(), kept);
  EXPECT_TRUE(w.Timer1().isActive());
  EXPECT_TRUE(w.Controls().CmdEnregistre->isEnabled());
  EXPECT_TRUE(w.Controls().CmdTri->isEnabled());
  EXPECT_EQ(finished.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Refused, Refusals,
    ::testing::Values(RefusalCase{"the_backup_folder_itself", Need::kNothing, "{backup}", "mine.jpg"},
                      RefusalCase{"a_subfolder_of_it", Need::kNothing, "{backup}/sub", "sub/mine.jpg"},
                      RefusalCase{"a_link_to_it", Need::kNothing, "shortcut", "mine.jpg"},
                      RefusalCase{"a_link_to_a_file_inside_it", Need::kNothing, "links", "mine.jpg"},
                      RefusalCase{"a_second_mount_of_it", Need::kMount, "second", "mine.jpg"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(Saving, EnregistrerIsEnabledExactlyWhileTheSelectionHoldsAPhoto) {
  AddPhotos(1);
  const QString empty = place_.filePath("empty");
  const QString more = place_.filePath("more");
  ASSERT_TRUE(QDir().mkpath(empty));
  ASSERT_TRUE(QDir().mkpath(more));
  AddPhotos(2, more);
  Form1& w = Open();
  EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled()) << "at start";
  ASSERT_TRUE(GoTo(w, photos_));
  Walk(w);
  EXPECT_TRUE(w.Controls().CmdEnregistre->isEnabled());
  WriteFile(backupPath_ + "/old.jpg", "the last save");

  // "Trier" empties the selection; its first kept photo enables the button again.
  QTest::mouseClick(w.Controls().CmdTri, Qt::LeftButton);
  EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Walked(w); }));
  EXPECT_TRUE(w.Controls().CmdEnregistre->isEnabled());

  ASSERT_TRUE(GoTo(w, empty));
  EXPECT_EQ(w.List1().Count(), 0);
  EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
  QTest::mouseClick(w.Controls().CmdEnregistre, Qt::LeftButton);
  EXPECT_EQ(Names(backupPath_), QStringList{"old.jpg"}) << "a click on the disabled button removes nothing";

  // The run goes on over the new folder and enables the button at its first keep.
  ASSERT_TRUE(GoTo(w, more));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Walked(w); }));
  EXPECT_EQ(w.List1().Count(), 2);
  EXPECT_TRUE(w.Controls().CmdEnregistre->isEnabled());

  // The save empties the selection, and the button goes with it.
  SaveAndWait(w);
  EXPECT_EQ(w.List1().Count(), 0);
  EXPECT_FALSE(w.Controls().CmdEnregistre->isEnabled());
}

TEST_F(Saving, DuringTheSaveOnlyTheQuitCrossActsAndTheSelectionAtTheClickIsSaved) {
  const QStringList photos = AddPhotos(3);
  ASSERT_TRUE(QDir().mkpath(photos_ + "/inner"));
  Form1& w = OpenAndWalk();
  ASSERT_EQ(w.List1().Count(), 3);

  HeldCopy held;
  QSignalSpy finished(&w.SaveHandler(), &Save::finished);
  ASSERT_NO_FATAL_FAILURE(SaveHeld(w, held));
  ExpectHeld(w);
  // The window still draws: the progress is there to be seen.
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.Controls().TxtDate->Text() == Progress(0, 3); }));

  // "Trier", a change of folder by the keyboard and by the mouse, a second save.
  QTest::mouseClick(w.Controls().CmdTri, Qt::LeftButton);
  QTreeWidgetItem* inner = w.Controls().Dir1->currentItem()->child(0);
  w.Controls().Dir1->setCurrentItem(inner);
  QTest::keyClick(w.Controls().Dir1, Qt::Key_Return);
  QTest::mouseDClick(w.Controls().Dir1->viewport(), Qt::LeftButton, {},
                     w.Controls().Dir1->visualItemRect(inner).center());
  QTest::mouseClick(w.Controls().CmdEnregistre, Qt::LeftButton);
  w.SaveHandler().CmdEnregistre_Click();  // from code: still one save at a time
  EXPECT_EQ(w.List1().Count(), 3) << "the selection stays until the outcome";
  EXPECT_EQ(w.Timer1().state(), RunTimer::State::kIdle);
  held.released = true;
  ASSERT_TRUE(finished.wait(10000));

  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(held.calls, 3) << "a second save copied again";
  EXPECT_EQ(w.Controls().Dir1->Path(), photos_);
  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"}));
  ExpectCopied(photos);
  EXPECT_EQ(w.Controls().TxtDate->Text(), kSaved + "\r\n" + backupPath_);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");
  EXPECT_EQ(w.List1().Count(), 0);
  ExpectSaveEnded(w);
}

// A folder asked for by another start during a save waits for its end, as the
// user's choice of one would have to, and is opened then.
TEST_F(Saving, AFolderAskedForDuringTheSaveIsOpenedAtItsEnd) {
  AddPhotos(1);
  const QString later = place_.filePath("later");
  ASSERT_TRUE(QDir().mkpath(later));
  AddPhotos(2, later);
  Form1& w = OpenAndWalk();
  HeldCopy held;
  QSignalSpy finished(&w.SaveHandler(), &Save::finished);
  ASSERT_NO_FATAL_FAILURE(SaveHeld(w, held));

  w.OpenFolder(QFile::encodeName(place_.filePath("first")).toStdString());
  w.OpenFolder(QFile::encodeName(later).toStdString());
  EXPECT_EQ(w.Controls().Dir1->Path(), photos_);
  EXPECT_TRUE(w.Controls().Dir1->Asked().isEmpty());
  held.released = true;
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_EQ(Names(backupPath_), QStringList{"p0.jpg"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().Dir1->Path() == later; }, 10000));
  EXPECT_EQ(w.Controls().File1->ListCount(), 3);
  EXPECT_TRUE(w.Controls().TxtDate->Text().startsWith(kSaved)) << "the outcome stays";
  EXPECT_FALSE(w.Controls().TxtDate->Text().contains("Impossible")) << "only the last folder asked for";

  // One that cannot be opened is told below the outcome, on a line of its own.
  const QString gone = place_.filePath("gone");
  w.OpenFolder(QFile::encodeName(gone).toStdString());
  const QString told = kSaved + "\r\n" + backupPath_ + "\r\nImpossible de lire le dossier : " + gone +
                       " (dossier introuvable)\r\n";
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.Controls().TxtDate->Text() == told; }, 10000))
      << w.Controls().TxtDate->Text().toStdString();
}

// Whatever bears a photo's name in the backup folder stays, and the photo is
// saved beside it under a name of its own, which the outcome gives.
TEST_F(Saving, APhotoWhoseNameIsTakenIsSavedBesideItAndTheOutcomeSaysUnderWhichName) {
  const QStringList photos = AddPhotos(3);
  WriteFile(backupPath_ + "/p1.jpg", "old");
  QFile::setPermissions(backupPath_ + "/p1.jpg", QFile::ReadOwner);
  Form1& w = OpenAndWalk();
  SaveAndWait(w);

  EXPECT_EQ(w.Controls().TxtDate->Text(),
            "Enregistrement incomplet : l'ancienne sauvegarde n'a pas pu être effacée entièrement "
            "(fichier protégé en écriture).\r\n"
            "Répertoire de sauvegarde : " + backupPath_ + "\r\n"
            "Non effacé : " + backupPath_ + "/p1.jpg\r\n"
            "Enregistrée sous : p1 (2).jpg (" + photos_ + "/p1.jpg)");
  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p1 (2).jpg", "p1.jpg", "p2.jpg"}));
  EXPECT_EQ(ReadFile(backupPath_ + "/p1.jpg"), "old");
  EXPECT_EQ(ReadFile(backupPath_ + "/p1 (2).jpg"), ReadFile(photos[1]));
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");
  QFile::setPermissions(backupPath_ + "/p1.jpg", QFile::ReadOwner | QFile::WriteOwner);
}

// Another save holds the folder (another window, another user): this one is
// turned away before it removes anything, and the selection stays for later.
TEST_F(Saving, ASaveWhileAnotherHoldsTheFolderIsTurnedAwayAndTheSelectionStays) {
  AddPhotos(2);
  WriteFile(backupPath_ + "/old.jpg", "the other save's");
  const int other = ::open(QFile::encodeName(backupPath_).constData(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  Form1& w = OpenAndWalk();
  const std::vector<std::string> kept = w.List1().Paths();
  SaveAndWait(w);

  // Letter for letter, as the other outcomes.
  EXPECT_EQ(w.Controls().TxtDate->Text(),
            "Enregistrement impossible : un autre enregistrement est en cours dans ce répertoire.\r\n"
            "Répertoire de sauvegarde : " + backupPath_);
  EXPECT_EQ(Names(backupPath_), QStringList{"old.jpg"});
  EXPECT_EQ(w.List1().Paths(), kept);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "2");
  EXPECT_EQ(w.Controls().Label4->text(), "photos sélectionnées");
  EXPECT_TRUE(w.Controls().CmdEnregistre->isEnabled()) << "to save once the other ends";
  EXPECT_TRUE(w.Controls().CmdTri->isEnabled());
  EXPECT_TRUE(w.Controls().Dir1->isEnabled());

  ::close(other);
  SaveAndWait(w);
  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p1.jpg"}));
}

// The folder renamed and a link put in its place while the save runs: the
// copies go on into the folder itself, and the outcome says where it is now.
// A selection that cannot fit on the stick even once the old backup is gone is
// refused before anything is removed: the old backup stays, and so does the
// selection, for a save once room is made.
TEST_F(Saving, ASelectionThatCannotFitIsRefusedAndTheOldBackupStays) {
  if (const std::string unmet = Unmet(Need::kMount); !unmet.empty()) GTEST_SKIP() << unmet;
  const QString stick = place_.filePath("stick");
  const ScopedMount mounted(stick.toStdString(), "tmpfs", "size=128k");
  ASSERT_TRUE(mounted.Mounted());
  backupPath_ = stick + "/Sauvegarde Ordalis";
  ASSERT_TRUE(QDir().mkpath(backupPath_));
  WriteFile(backupPath_ + "/old.jpg", std::string(8 << 10, 'o'));
  WriteFile(stick + "/other.bin", std::string(40 << 10, 'b'));
  for (int i = 0; i < 3; ++i) {
    const QString photo = photos_ + "/p" + QString::number(i) + ".jpg";
    WriteFile(photo, DatedPhoto("2009:09:05 12:34:56") + std::string(30'000, 'x'));
  }
  Form1& w = OpenAndWalk();
  const std::vector<std::string> kept = w.List1().Paths();
  ASSERT_EQ(kept.size(), 3U);
  SaveAndWait(w);

  EXPECT_EQ(w.Controls().TxtDate->Text(),
            "Enregistrement impossible : les photos sélectionnées ne tiennent pas sur le disque, "
            "l'ancienne sauvegarde est conservée (espace disque insuffisant).\r\n"
            "Répertoire de sauvegarde : " + backupPath_);
  EXPECT_EQ(Names(backupPath_), QStringList{"old.jpg"});
  EXPECT_EQ(ReadFile(backupPath_ + "/old.jpg"), QByteArray(8 << 10, 'o'));
  EXPECT_EQ(w.List1().Paths(), kept);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");
  EXPECT_EQ(w.Controls().Label4->text(), "photos sélectionnées");
  EXPECT_TRUE(w.Controls().CmdEnregistre->isEnabled()) << "to save once room is made";

  ASSERT_TRUE(QFile::remove(stick + "/other.bin"));
  SaveAndWait(w);
  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p1.jpg", "p2.jpg"}));
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "3");
  EXPECT_EQ(w.Controls().Label4->text(), kPhotosSaved);
}

TEST_F(Saving, AFolderMovedDuringTheSaveIsToldFirstWithWhereThePhotosAre) {
  AddPhotos(2);
  const QString moved = place_.filePath("moved");
  const QString elsewhere = place_.filePath("elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  Form1& w = OpenAndWalk();
  SaveSteps steps;
  steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    if (QFileInfo(PathOf(photo)).fileName() == "p1.jpg") {
      EXPECT_TRUE(QDir().rename(backupPath_, moved));
      EXPECT_TRUE(QFile::link(elsewhere, backupPath_));
    }
    return WriteBytes(photo, copy, stop);
  };
  w.SaveHandler().SetSteps(steps);
  SaveAndWait(w);

  EXPECT_EQ(w.Controls().TxtDate->Text(),
            "Enregistrement incomplet : le répertoire de sauvegarde a été déplacé ou remplacé "
            "pendant l'enregistrement.\r\n"
            "Répertoire de sauvegarde : " + backupPath_ + "\r\n"
            "Photos enregistrées dans : " + moved);
  EXPECT_EQ(Names(moved), (QStringList{"p0.jpg", "p1.jpg"}));
  EXPECT_TRUE(Names(elsewhere).isEmpty()) << "a copy followed the link";
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "2");
  QFile::remove(backupPath_);
}

// On a stick that ignores letter case, two photos whose names differ only by
// it are both saved, and a name the stick refuses is told as such.
TEST_F(Saving, OnACaseBlindStickEveryPhotoIsSavedAndARefusedNameIsTold) {
  Mounts mounts;
  const std::string cannot = mounts.ExFat(place_.filePath("stick").toStdString());
  if (!cannot.empty()) GTEST_SKIP() << "no exFAT stick: " << cannot;
  backupPath_ = place_.filePath("stick/Sauvegarde Ordalis");
  for (const char* name : {"IMG_1.jpg", "img_1.jpg", "12:30.jpg"}) {
    WriteFile(photos_ + "/" + name, DatedPhoto("2009:09:05 12:34:56") + name);
  }
  Form1& w = OpenAndWalk();
  ASSERT_EQ(w.List1().Count(), 3);
  const std::vector<std::string> kept = w.List1().Paths();
  SaveAndWait(w);

  // Whichever of the two comes second in the selection takes the other name.
  QString second;
  for (const std::string& path : kept) {
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    if (name.compare("img_1.jpg", Qt::CaseInsensitive) == 0) second = name;
  }
  const QString other = second.left(5) + " (2).jpg";
  EXPECT_EQ(w.Controls().TxtDate->Text(),
            "Enregistrement incomplet : 1 photo sur 3 non copiée (nom refusé par le disque).\r\n"
            "Répertoire de sauvegarde : " + backupPath_ + "\r\n"
            "Non copiée : " + photos_ + "/12:30.jpg\r\n"
            "Enregistrée sous : " + other + " (" + photos_ + "/" + second + ")");
  EXPECT_EQ(ReadFile(backupPath_ + "/" + other), ReadFile(photos_ + "/" + second));
  EXPECT_EQ(Names(backupPath_).size(), 2);
  EXPECT_EQ(w.Controls().LblNbrphot->text(), "2");
}

// A logout sends the program SIGTERM: the window ends as its cross ends it, at
// once, while the copy under way is still held; the copy then ends alone and no
// other is begun.
TEST_F(Saving, ALogoutDuringTheSaveEndsTheWindowWithoutWaitingForTheCopyUnderWay) {
  AddPhotos(3);
  Form1& w = OpenAndWalk();
  QuitSignals quitSignals;
  ASSERT_TRUE(quitSignals.IsListening());
  QObject::connect(&quitSignals, &QuitSignals::Received, &w, &QWidget::close);
  HeldCopy held;
  QSignalSpy finished(&w.SaveHandler(), &Save::finished);
  ASSERT_NO_FATAL_FAILURE(SaveHeld(w, held));

  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }));
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(held.returned, 0) << "the quit did not wait for the copy";

  held.released = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return Names(backupPath_) == QStringList{"p0.jpg"}; }))
      << "the copy under way ends alone, under its own name";
  EXPECT_EQ(held.calls, 1);
  EXPECT_EQ(finished.count(), 0);
}

// A quit ends the program without waiting for the save's step under way, as a
// hard kill would: the temporary files it leaves go with the next save.
TEST_F(Saving, TemporaryFilesLeftByAQuitGoWithTheNextSave) {
  const QStringList photos = AddPhotos(2);
  ASSERT_TRUE(QDir().mkpath(backupPath_));
  WriteFile(backupPath_ + "/~ordalis-copy-0.part", "cut short");
  WriteFile(backupPath_ + "/~ordalis-copy-7.part", "");
  Form1& w = OpenAndWalk();
  SaveAndWait(w);
  EXPECT_EQ(Names(backupPath_), (QStringList{"p0.jpg", "p1.jpg"}));
  ExpectCopied(photos);
}

// Where the save stands when the user quits.
enum class Step { kRemoval, kFirstCopy, kLastCopy, kFlush };

std::string StepName(Step step) {
  switch (step) {
    case Step::kRemoval:
      return "the_removal";
    case Step::kFirstCopy:
      return "the_first_copy";
    case Step::kLastCopy:
      return "the_last_copy";
    case Step::kFlush:
      return "the_flush";
  }
  return "unknown";
}
void PrintTo(Step step, std::ostream* out) { *out << StepName(step); }

class QuitDuring : public Saving, public ::testing::WithParamInterface<Step> {};

// The quit waits for nothing: a copy under way is left to end alone, and no
// other starts; the removal of the old content ends before its next entry; a
// flush under way ends alone. Nothing is told either way.
TEST_P(QuitDuring, TheSaveStopsBeforeItsNextStepAndTellsNothing) {
  const Step step = GetParam();
  AddPhotos(3);
  const QStringList old{"old 1.jpg", "old 2.jpg", "old 3.jpg"};
  ASSERT_TRUE(QDir().mkpath(backupPath_));
  for (const QString& name : old) WriteFile(backupPath_ + "/" + name, name.toStdString());
  Form1& w = OpenAndWalk();

  // The held copy goes on once the user has quit and the window has gone: the
  // quit itself must stop the save before its next copy.
  HeldCopy held(step == Step::kLastCopy ? 2 : 0, /*holdLater=*/true);
  std::atomic<bool> flushing{false};
  std::atomic<bool> flushReleased{false};
  std::atomic<bool> flushReturned{false};
  SaveSteps steps;
  std::atomic<bool> removing{false};
  // The removal held until the user has quit, as a long one would be.
  steps.removing = [&](const std::atomic<bool>& stop) {
    if (step == Step::kRemoval) {
      removing = true;
      WaitFor(stop);
    }
  };
  if (step != Step::kFlush) steps.copy.write = held.Writer();
  steps.flush = [&](int) {
    flushing = true;
    if (step == Step::kFlush) WaitFor(flushReleased);
    flushReturned = true;
    return Outcome<void>();
  };
  w.SaveHandler().SetSteps(steps);
  QSignalSpy finished(&w.SaveHandler(), &Save::finished);
  ClickSave(w);
  if (step == Step::kRemoval) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return removing.load(); }));
  } else if (step == Step::kFlush) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return flushing.load(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().TxtDate->Text() == kFlushing; }));
  } else {
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.entered.load(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Controls().TxtDate->Text() == Progress(held.heldCall, 3); }));
  }
  const QString shown = w.Controls().TxtDate->Text();

  QTest::mouseClick(w.Controls().Cmdquit, Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.Timer1().isActive());
  if (step == Step::kFirstCopy || step == Step::kLastCopy) {
    EXPECT_EQ(held.returned, held.heldCall) << "the quit did not wait for the copy under way";
    held.released = true;
  }
  switch (step) {
    case Step::kRemoval:
      EXPECT_EQ(Names(backupPath_), old) << "the old content stays as the stop found it";
      EXPECT_EQ(held.calls, 0);
      EXPECT_FALSE(flushing) << "a stopped save flushes nothing";
      break;
    case Step::kFirstCopy:
      ASSERT_TRUE(QTest::qWaitFor([&] { return Names(backupPath_) == QStringList{"p0.jpg"}; }));
      EXPECT_EQ(held.calls, 1);
      EXPECT_FALSE(flushing) << "a stopped save flushes nothing";
      break;
    case Step::kLastCopy:
      ASSERT_TRUE(QTest::qWaitFor([&] { return Names(backupPath_) == QStringList{"p0.jpg", "p1.jpg", "p2.jpg"}; }));
      EXPECT_EQ(held.calls, 3);
      EXPECT_FALSE(flushing) << "a stopped save flushes nothing";
      break;
    case Step::kFlush:
      EXPECT_FALSE(flushReturned) << "the quit waited for the flush";
      break;
  }
  // Whatever comes afterwards, nothing is told.
  QCoreApplication::processEvents();
  EXPECT_EQ(w.Controls().TxtDate->Text(), shown);
  EXPECT_EQ(w.List1().Count(), 3);
  EXPECT_EQ(finished.count(), 0);
  QTest::mouseClick(w.Controls().CmdEnregistre, Qt::LeftButton);
  w.SaveHandler().CmdEnregistre_Click();
  EXPECT_EQ(held.calls, step == Step::kLastCopy ? 3 : (step == Step::kFirstCopy ? 1 : 0))
      << "no save starts after the quit";

  form_.reset();
  held.laterReleased = true;
  if (step == Step::kFlush) {
    // This test waits, since the flush it put in place uses its variables.
    flushReleased = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return flushReturned.load(); }));
  }
}

// A flush left to end alone holds nothing of the window's: the program ends,
// its window and Qt gone, while the flush still runs on its thread, and ends
// cleanly (under the sanitizers, with nothing for them to report).
TEST_F(Saving, TheProgramEndsCleanlyWhileAFlushLeftAloneStillRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child ends by std::exit, past the test program's QApplication, whose
  // fonts are then never freed: that leak is the test's, not the program's,
  // which returns from main with its QApplication gone.
  const bool hadOptions = qEnvironmentVariableIsSet("ASAN_OPTIONS");
  const QByteArray options = qgetenv("ASAN_OPTIONS");
  qputenv("ASAN_OPTIONS", options + (options.isEmpty() ? "" : ":") + "detect_leaks=0");
  AddPhotos(2);
  EXPECT_EXIT(
      {
        Form1& w = OpenAndWalk();
        static std::atomic<bool> flushing{false};
        SaveSteps steps;
        // A flush that outlasts the program, which must not wait for it: were
        // it still running ten seconds on, the program would have waited.
        steps.flush = [](int) {
          flushing = true;
          std::this_thread::sleep_for(std::chrono::seconds(10));
          std::_Exit(5);
          return Outcome<void>();
        };
        w.SaveHandler().SetSteps(steps);
        QTest::mouseClick(w.Controls().CmdEnregistre, Qt::LeftButton);
        if (!QTest::qWaitFor([] { return flushing.load(); })) std::_Exit(3);
        QTest::mouseClick(w.Controls().Cmdquit, Qt::LeftButton);
        if (w.isVisible()) std::_Exit(4);
        form_.reset();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  if (hadOptions) {
    qputenv("ASAN_OPTIONS", options);
  } else {
    qunsetenv("ASAN_OPTIONS");
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, QuitDuring,
                         ::testing::Values(Step::kRemoval, Step::kFirstCopy, Step::kLastCopy, Step::kFlush),
                         [](const ::testing::TestParamInfo<Step>& info) { return StepName(info.param); });

}  // namespace
}  // namespace ordalis::test
