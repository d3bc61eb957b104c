// The save's work on real files and real faults: photos reached through links or
// a second mount, leftovers the removal may not take, full, read-only and
// case-blind drives, names a drive refuses, photos that vanish or change, the
// folder swapped under the save, two saves at once, a save killed half-way, and
// a stop or a fault at each of its steps. Each case checks that nothing outside
// the backup folder changed and that no file short of its photo is left.
#include "backup/save_selection.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backup/inside_backup.h"
#include "backup/save_outcome.h"
#include "support/captured_stderr.h"
#include "support/mounts.h"
#include "support/file_helpers.h"
#include "support/temp_folder.h"
#include "support/wait.h"

namespace ordalis {
namespace {

using test::CannotMount;
using test::Names;
using test::PathOf;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
namespace fs = std::filesystem;

std::string PhotoBytes(int seed, int size = 9'000) {
  std::string bytes = "\xFF\xD8\xFF\xE1";
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((i * 13 + seed) & 0xFF);
  return bytes + "\xFF\xD9";
}

bool IsTemporary(const std::string& name) { return name.starts_with("~ordalis-copy-"); }

using test::Eventually;

// The name of the photo a seam was handed, by its descriptor.
std::string NameOf(int photo) { return PathOf(photo).filename().string(); }

// Everything under root but what is left out: kind, and bytes or link target.
using World = std::map<std::string, std::string>;

World Snapshot(const fs::path& root, const std::vector<fs::path>& leftOut) {
  World world;
  for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator();
       ++entry) {
    const fs::path& path = entry->path();
    bool skip = false;
    for (const fs::path& out : leftOut) skip = skip || path == out;
    if (skip) {
      if (fs::is_directory(fs::symlink_status(path))) entry.disable_recursion_pending();
      continue;
    }
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_symlink(status)) {
      world[path.string()] = "link to " + fs::read_symlink(path).string();
    } else if (fs::is_directory(status)) {
      world[path.string()] = "folder";
    } else {
      world[path.string()] = "file " + ReadFile(path);
    }
  }
  return world;
}

class SaveSelectionTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    fs::create_directories(photosDir_);
    fs::create_directories(outside_);
    WriteFile(outside_ / "precious.jpg", "not to be touched");
    for (int i = 0; i < 3; ++i) {
      photos_.push_back((photosDir_ / ("p" + std::to_string(i) + ".jpg")).string());
      WriteFile(photos_.back(), PhotoBytes(i));
    }
  }

  // As the window does it: refused when a photo lies in the backup folder.
  std::optional<SaveReport> Run(const std::vector<std::string>& photos, const SaveSteps& steps = {}) {
    if (AnyPhotoInside(photos, backup_.string())) return std::nullopt;
    SaveProgress progress;
    SaveReport report = SaveSelection(photos, backup_.string(), steps, progress);
    EXPECT_EQ(progress.handled, static_cast<int>(photos.size()));
    return report;
  }

  // Each photo saved stands whole under its own name or the one reported; no
  // temporary file is left, and no file for a photo left out.
  void ExpectWholeCopies(const std::vector<std::string>& photos, const SaveReport& report) const {
    std::map<std::string, std::string> nameOf;
    for (const SavedAs& saved : report.savedAs) nameOf[saved.photo] = saved.name;
    std::set<std::string> left;
    for (const NotCopied& photo : report.notCopied) left.insert(photo.photo);
    int whole = 0;
    for (const std::string& photo : photos) {
      const auto other = nameOf.find(photo);
      const fs::path copy = backup_ / (other != nameOf.end() ? other->second : fs::path(photo).filename().string());
      if (left.contains(photo)) {
        EXPECT_TRUE(other == nameOf.end()) << photo << " is both saved and left out";
        continue;
      }
      EXPECT_TRUE(ReadFile(copy) == ReadFile(photo)) << copy << " differs from its photo";
      ++whole;
    }
    EXPECT_EQ(whole, report.copied);
    for (const std::string& name : Names(backup_)) EXPECT_FALSE(IsTemporary(name)) << name;
  }

  TempFolder temp_;
  const fs::path photosDir_ = temp_.path() / "photos";
  const fs::path outside_ = temp_.path() / "outside";
  fs::path backup_ = temp_.path() / "Sauvegarde Ordalis";
  std::vector<std::string> photos_;
  test::Mounts mounts_;
};

// --- Faults of real drives and folders, one case each ---------------------------

struct Expected {
  bool refused = false;
  int copied = 0;  // -1: some, not all
  std::vector<Cause> copyCauses = {};
  Cause removal = Cause::kNone;
  std::vector<std::string> notRemoved = {};  // names
  Cause folder = Cause::kNone;
  std::vector<std::pair<std::string, std::string>> savedAs = {};  // photo's name, name given
};

enum class Needs { kNothing, kMount, kExFat, kPermissions };

struct FaultCase {
  const char* name;  // the test's name
  Needs needs;
  // Prepares the fault; returns the selection to save.
  std::function<std::vector<std::string>(SaveSelectionTest&)> prepare;
  Expected expected;
};

const FaultCase kFaults[] = {
    {"LinkToAFileInsideTheBackupFolder", Needs::kNothing,
     [](SaveSelectionTest& t) {
       fs::create_directories(t.backup_);
       WriteFile(t.backup_ / "kept.jpg", PhotoBytes(7));
       fs::create_symlink(t.backup_ / "kept.jpg", t.photosDir_ / "link.jpg");
       return std::vector<std::string>{t.photos_[0], (t.photosDir_ / "link.jpg").string()};
     },
     {.refused = true}},
    {"LinkToAFolderInsideTheBackupFolder", Needs::kNothing,
     [](SaveSelectionTest& t) {
       fs::create_directories(t.backup_ / "sub");
       WriteFile(t.backup_ / "sub" / "kept.jpg", PhotoBytes(7));
       fs::create_directory_symlink(t.backup_ / "sub", t.photosDir_ / "folder link");
       return std::vector<std::string>{(t.photosDir_ / "folder link" / "kept.jpg").string()};
     },
     {.refused = true}},
    {"TheBackupFolderThroughDotDotAndALinkOnTheWay", Needs::kNothing,
     [](SaveSelectionTest& t) {
       fs::create_directories(t.backup_);
       WriteFile(t.backup_ / "kept.jpg", PhotoBytes(7));
       fs::create_directory_symlink(t.temp_.path(), t.photosDir_ / "up");
       return std::vector<std::string>{
           (t.photosDir_ / "up" / "photos" / ".." / "Sauvegarde Ordalis" / "kept.jpg").string()};
     },
     {.refused = true}},
    {"TheBackupFolderSeenThroughASecondMount", Needs::kMount,
     [](SaveSelectionTest& t) {
       fs::create_directories(t.backup_);
       WriteFile(t.backup_ / "kept.jpg", PhotoBytes(7));
       EXPECT_EQ(t.mounts_.Mount(t.temp_.path() / "second", nullptr, nullptr, MS_BIND, t.backup_.c_str()), "");
       return std::vector<std::string>{(t.temp_.path() / "second" / "kept.jpg").string()};
     },
     {.refused = true}},
    {"AMountPointInsideTheBackupFolder", Needs::kMount,
     [](SaveSelectionTest& t) {
       EXPECT_EQ(t.mounts_.Mount(t.backup_ / "mounted", "tmpfs", "size=1m"), "");
       WriteFile(t.backup_ / "mounted" / "other disk.jpg", "on another disk");
       return t.photos_;
     },
     {.copied = 3, .removal = Cause::kMountPoint, .notRemoved = {"mounted"}}},
    {"ASecondMountOfAFolderOfTheSameDiskInsideTheBackupFolder", Needs::kMount,
     [](SaveSelectionTest& t) {
       fs::create_directories(t.backup_);
       EXPECT_EQ(t.mounts_.Mount(t.backup_ / "bound", nullptr, nullptr, MS_BIND, t.outside_.c_str()), "");
       return t.photos_;
     },
     {.copied = 3, .removal = Cause::kMountPoint, .notRemoved = {"bound"}}},
    {"AReadOnlyLeftover", Needs::kNothing,
     [](SaveSelectionTest& t) {
       fs::create_directories(t.backup_);
       WriteFile(t.backup_ / "locked.jpg", "old");
       test::MakeReadOnly(t.backup_ / "locked.jpg");
       return t.photos_;
     },
     {.copied = 3, .removal = Cause::kReadOnlyFile, .notRemoved = {"locked.jpg"}}},
    {"AReadOnlyLeftoverBearingAPhotosName", Needs::kNothing,
     [](SaveSelectionTest& t) {
       fs::create_directories(t.backup_);
       WriteFile(t.backup_ / "p1.jpg", "old");
       test::MakeReadOnly(t.backup_ / "p1.jpg");
       return t.photos_;
     },
     {.copied = 3, .removal = Cause::kReadOnlyFile, .notRemoved = {"p1.jpg"}, .savedAs = {{"p1.jpg", "p1 (2).jpg"}}}},
    {"HiddenLeftovers", Needs::kNothing,
     [](SaveSelectionTest& t) {
       fs::create_directories(t.backup_ / ".cache");
       WriteFile(t.backup_ / ".hidden", "old");
       WriteFile(t.backup_ / "old.jpg", "old");
       return t.photos_;
     },
     {.copied = 3, .removal = Cause::kHiddenEntries, .notRemoved = {".cache", ".hidden"}}},
    {"APhotoGoneSinceTheSort", Needs::kNothing,
     [](SaveSelectionTest& t) {
       fs::remove(t.photos_[1]);
       return t.photos_;
     },
     {.copied = 2, .copyCauses = {Cause::kVanished}}},
    {"APlainFileBearingTheBackupFoldersName", Needs::kNothing,
     [](SaveSelectionTest& t) {
       WriteFile(t.backup_, "not a folder");
       return t.photos_;
     },
     {.copied = 0, .copyCauses = {Cause::kNameTaken}, .folder = Cause::kNameTaken}},
    {"ALinkBearingTheBackupFoldersNameGoesItselfAndIsNeverFollowed", Needs::kNothing,
     [](SaveSelectionTest& t) {
       WriteFile(t.outside_ / "p0.jpg", "the user's own");
       fs::create_directory_symlink(t.outside_, t.backup_);
       return t.photos_;
     },
     {.copied = 3}},
    {"AProgramFolderOnAReadOnlyDisk", Needs::kMount,
     [](SaveSelectionTest& t) {
       EXPECT_EQ(t.mounts_.Mount(t.temp_.path() / "program", "tmpfs", "size=1m", MS_RDONLY), "");
       t.backup_ = t.temp_.path() / "program" / "Sauvegarde Ordalis";
       return t.photos_;
     },
     {.copied = 0, .copyCauses = {Cause::kReadOnlyDisk}, .folder = Cause::kReadOnlyDisk}},
    {"AProgramFolderThisUserMayNotWrite", Needs::kPermissions,
     [](SaveSelectionTest& t) {
       fs::create_directories(t.temp_.path() / "program");
       fs::permissions(t.temp_.path() / "program", fs::perms::owner_read | fs::perms::owner_exec);
       t.backup_ = t.temp_.path() / "program" / "Sauvegarde Ordalis";
       return t.photos_;
     },
     {.copied = 0, .copyCauses = {Cause::kPermission}, .folder = Cause::kPermission}},
    {"APhotoThisUserMayNotRead", Needs::kPermissions,
     [](SaveSelectionTest& t) {
       fs::permissions(t.photos_[1], fs::perms::none);
       return t.photos_;
     },
     {.copied = 2, .copyCauses = {Cause::kPermission}}},
    {"NamesThatDifferOnlyByCaseOnACaseBlindDrive", Needs::kExFat,
     [](SaveSelectionTest& t) {
       std::vector<std::string> photos;
       for (const char* name : {"IMG_1.JPG", "img_1.jpg", "Img_1.jpg", "other.jpg"}) {
         photos.push_back((t.photosDir_ / name).string());
         WriteFile(photos.back(), PhotoBytes(name[1]));
       }
       return photos;
     },
     {.copied = 4, .savedAs = {{"img_1.jpg", "img_1 (2).jpg"}, {"Img_1.jpg", "Img_1 (3).jpg"}}}},
    {"NamesTheDriveRefuses", Needs::kExFat,
     [](SaveSelectionTest& t) {
       std::vector<std::string> photos = {t.photos_[0]};
       for (const char* name : {"12:30.jpg", "why?.jpg", "a*b.jpg"}) {
         photos.push_back((t.photosDir_ / name).string());
         WriteFile(photos.back(), PhotoBytes(name[1]));
       }
       return photos;
     },
     {.copied = 1, .copyCauses = {Cause::kNameRefused}}},
};

class RealFaults : public SaveSelectionTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(RealFaults, AreReportedWithTheirCauseAndNothingOutsideChanges) {
  const FaultCase& c = GetParam();
  std::vector<fs::path> leftOut;
  switch (c.needs) {
    case Needs::kNothing:
      break;
    case Needs::kMount:
      if (!CannotMount().empty()) GTEST_SKIP() << CannotMount();
      break;
    case Needs::kExFat: {
      const std::string cannot = mounts_.ExFat(temp_.path() / "stick");
      if (!cannot.empty()) GTEST_SKIP() << "no exFAT drive: " << cannot;
      backup_ = temp_.path() / "stick" / "Sauvegarde Ordalis";
      leftOut.push_back(temp_.path() / "stick.img");
      break;
    }
    case Needs::kPermissions:
      if (!test::PermissionsBind(temp_.path() / "probe")) {
        GTEST_SKIP() << "running with privileges that pass over write permissions";
      }
      break;
  }
  const std::vector<std::string> photos = c.prepare(*this);
  leftOut.push_back(backup_);
  for (const fs::path& mount : mounts_.Points()) leftOut.push_back(mount);
  const World before = Snapshot(temp_.path(), leftOut);
  std::map<fs::path, World> onMounts;
  for (const fs::path& mount : mounts_.Points()) onMounts[mount] = Snapshot(mount, {});
  const World backupBefore = Snapshot(backup_.parent_path(), {});

  const std::optional<SaveReport> report = Run(photos);

  EXPECT_EQ(Snapshot(temp_.path(), leftOut), before);
  EXPECT_EQ(ReadFile(outside_ / "precious.jpg"), "not to be touched");
  if (c.expected.refused) {
    EXPECT_FALSE(report.has_value()) << "the save must be refused";
    EXPECT_EQ(Snapshot(backup_.parent_path(), {}), backupBefore) << "the backup folder must not change";
    return;
  }
  ASSERT_TRUE(report.has_value()) << "the save was refused";
  EXPECT_EQ(report->folderCause, c.expected.folder);
  EXPECT_EQ(report->removalCause, c.expected.removal);
  std::vector<std::string> notRemoved;
  for (const std::string& entry : report->notRemoved) notRemoved.push_back(fs::path(entry).filename().string());
  EXPECT_EQ(notRemoved, c.expected.notRemoved);
  EXPECT_EQ(report->CopyCauses(), c.expected.copyCauses);
  std::vector<std::pair<std::string, std::string>> savedAs;
  for (const SavedAs& saved : report->savedAs) savedAs.emplace_back(fs::path(saved.photo).filename(), saved.name);
  EXPECT_EQ(savedAs, c.expected.savedAs);
  if (c.expected.copied >= 0) {
    EXPECT_EQ(report->copied, c.expected.copied);
  } else {
    EXPECT_GT(report->copied, 0);
    EXPECT_GT(report->notCopied.size(), 0U);
  }
  EXPECT_EQ(report->copied + static_cast<int>(report->notCopied.size()), static_cast<int>(photos.size()));
  EXPECT_FALSE(report->moved);
  if (c.expected.folder == Cause::kNone) {
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(backup_))) << "a real folder, not a link";
    ExpectWholeCopies(photos, *report);
  }
  // What another disk mounted in the backup folder holds is never removed.
  if (c.expected.removal == Cause::kMountPoint) {
    for (const auto& [mount, world] : onMounts) EXPECT_EQ(Snapshot(mount, {}), world) << mount;
  }
}

INSTANTIATE_TEST_SUITE_P(Save, RealFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// --- What a copy must be before it bears its photo's name -----------------------

TEST_F(SaveSelectionTest, ACopyOfAnotherSizeThanItsPhotoIsRemovedAndReported) {
  for (const int change : {-100, +1}) {
    SCOPED_TRACE(change < 0 ? "shorter" : "longer");
    SaveSteps steps;
    steps.copy.write = [change](int photo, int copy, const std::atomic<bool>& stop) {
      if (NameOf(photo) != "p1.jpg") return WriteBytes(photo, copy, stop);
      std::string bytes = ReadFile(PathOf(photo));
      bytes.resize(bytes.size() + static_cast<std::size_t>(change), 'x');
      EXPECT_EQ(::write(copy, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      return Outcome<void>();  // as a copy that believed itself done
    };
    const std::optional<SaveReport> report = Run(photos_, steps);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->copied, 2);
    ASSERT_EQ(report->notCopied.size(), 1U);
    EXPECT_EQ(report->notCopied[0].photo, photos_[1]);
    EXPECT_EQ(report->notCopied[0].cause, Cause::kShortCopy);
    EXPECT_EQ(Names(backup_), (std::set<std::string>{"p0.jpg", "p2.jpg"}));
    EXPECT_EQ(ReadFile(photos_[1]), PhotoBytes(1));
  }
}

// A disk with room for the selection when the save begins, filled by another
// program meanwhile: the photos that still fit are saved, the others left out
// for want of space. Some drives report a write cut short by a full disk as a
// plain input or output error: the room left on the disk tells the two apart.
TEST_F(SaveSelectionTest, ADiskThatFillsUpDuringTheSaveIsToldAsNoSpace) {
  if (!CannotMount().empty()) GTEST_SKIP() << CannotMount();
  for (const bool asInputOrOutputError : {false, true}) {
    SCOPED_TRACE(asInputOrOutputError ? "told as an input or output error" : "told as no space");
    const fs::path disk = temp_.path() / (asInputOrOutputError ? "small-eio" : "small");
    ASSERT_EQ(mounts_.Mount(disk, "tmpfs", "size=256k"), "");
    backup_ = disk / "Sauvegarde Ordalis";
    std::vector<std::string> photos;
    for (int i = 0; i < 6; ++i) {
      photos.push_back((photosDir_ / ("big" + std::to_string(i) + ".jpg")).string());
      WriteFile(photos.back(), PhotoBytes(i, 21'000));
    }
    SaveSteps steps;
    steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) -> Outcome<void> {
      // Room for about two more photos once the first is written.
      if (NameOf(photo) == "big1.jpg") WriteFile(disk / "filler", std::string(180 << 10, 'f'));
      const Outcome<void> written = WriteBytes(photo, copy, stop);
      if (asInputOrOutputError && !written && written.Why().error == ENOSPC) return SystemFailure(EIO);
      return written;
    };
    const std::optional<SaveReport> report = Run(photos, steps);
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->noRoom) << "the selection fitted when the save began";
    EXPECT_GT(report->copied, 1);
    ASSERT_FALSE(report->notCopied.empty()) << "the disk never filled";
    EXPECT_EQ(report->CopyCauses(), std::vector<Cause>{Cause::kNoSpace});
    EXPECT_EQ(report->copied + static_cast<int>(report->notCopied.size()), 6);
    ExpectWholeCopies(photos, *report);
  }
}

// Before anything is removed, the selection is weighed against the free space
// and what the old backup frees: one that cannot fit leaves the old backup as
// it was, and one that fits only once it is gone is saved whole.
TEST_F(SaveSelectionTest, ASelectionThatCannotFitEvenOnceTheOldBackupGoesLeavesItAsItWas) {
  if (!CannotMount().empty()) GTEST_SKIP() << CannotMount();
  const struct {
    const char* what;
    int otherBytes;  // taken on the disk outside the backup folder
    bool fits;
  } cases[] = {
      {"fits once the old backup goes", 0, true},
      {"cannot fit even then", 40 << 10, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path disk = temp_.path() / (c.fits ? "fits" : "too-small");
    ASSERT_EQ(mounts_.Mount(disk, "tmpfs", "size=128k"), "");
    backup_ = disk / "Sauvegarde Ordalis";
    fs::create_directories(backup_ / "old");
    WriteFile(backup_ / "old.jpg", std::string(30 << 10, 'o'));
    WriteFile(backup_ / "old" / "older.jpg", std::string(30 << 10, 'o'));
    if (c.otherBytes > 0) WriteFile(disk / "other.bin", std::string(static_cast<std::size_t>(c.otherBytes), 'b'));
    std::vector<std::string> photos;
    for (int i = 0; i < 3; ++i) {
      photos.push_back((photosDir_ / ("big" + std::to_string(i) + ".jpg")).string());
      WriteFile(photos.back(), PhotoBytes(i, 30'000));
    }
    const World before = Snapshot(disk, {});
    int written = 0;
    SaveSteps steps;
    steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
      ++written;
      return WriteBytes(photo, copy, stop);
    };
    test::CapturedStderr journal;
    SaveProgress progress;
    const SaveReport report = SaveSelection(photos, backup_.string(), steps, progress);
    EXPECT_TRUE(journal.Lines().empty()) << "a known cause";

    EXPECT_EQ(report.noRoom, !c.fits);
    if (c.fits) {
      EXPECT_TRUE(report.Complete());
      EXPECT_EQ(Names(backup_), (std::set<std::string>{"big0.jpg", "big1.jpg", "big2.jpg"}));
      ExpectWholeCopies(photos, report);
      continue;
    }
    EXPECT_EQ(EndingOf(report), SaveEnding::kNoRoom);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(report.copied, 0);
    EXPECT_EQ(Snapshot(disk, {}), before) << "the old backup and the disk stay as they were";
  }
}

// ext4 makes itself read-only after an input or output error, as when its
// device fails, is pulled or runs out of blocks: a disk that took writes when
// the save began and answers "read-only" since is told as the disk's error,
// each such failure written once to the journal; one read-only from the start
// stays a read-only disk. Every photo left out is named.
TEST_F(SaveSelectionTest, ADiskTurnedReadOnlyDuringTheSaveIsToldAsTheDisksError) {
  if (!CannotMount().empty()) GTEST_SKIP() << CannotMount();
  const auto readOnly = [](const fs::path& disk) {
    return ::mount("none", disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  };
  for (const bool fromTheStart : {true, false}) {
    SCOPED_TRACE(fromTheStart ? "read-only from the start" : "turned read-only during the save");
    const fs::path disk = temp_.path() / (fromTheStart ? "read-only" : "turned");
    ASSERT_EQ(mounts_.Mount(disk, "tmpfs", "size=1m"), "");
    backup_ = disk / "Sauvegarde Ordalis";
    fs::create_directories(backup_);
    WriteFile(backup_ / "old.jpg", "the last save");
    if (fromTheStart) {
      ASSERT_TRUE(readOnly(disk));
    }
    SaveSteps steps;
    // Nothing is open for writing as the removal begins: the disk can turn.
    if (!fromTheStart) steps.removing = [&](const std::atomic<bool>&) { EXPECT_TRUE(readOnly(disk)); };

    test::CapturedStderr journal;
    SaveProgress progress;
    const SaveReport report = SaveSelection(photos_, backup_.string(), steps, progress);
    const std::vector<std::string> lines = journal.Lines();

    const Cause cause = fromTheStart ? Cause::kReadOnlyDisk : Cause::kDiskError;
    EXPECT_EQ(report.removalCause, cause);
    EXPECT_EQ(report.CopyCauses(), std::vector<Cause>{cause});
    EXPECT_EQ(report.copied, 0);
    EXPECT_EQ(Names(backup_), std::set<std::string>{"old.jpg"});
    const std::vector<std::string> outcome = OutcomeLines(report, backup_.string(), photos_);
    ASSERT_FALSE(outcome.empty());
    EXPECT_EQ(outcome.front(), std::string("Enregistrement incomplet : 3 photos sur 3 non copiées (") +
                                   std::string(CauseText(cause)) + ").");
    const auto notCopied = [](const std::string& line) { return line.starts_with("Non copiée : "); };
    EXPECT_EQ(std::ranges::count_if(outcome, notCopied), 3);
    if (fromTheStart) {
      EXPECT_TRUE(lines.empty()) << "a cause the user can act on: " << lines.front();
      continue;
    }
    // The removal's failure, and each photo's, which is written again once
    // after a disk's error, and fails again.
    ASSERT_EQ(lines.size(), 1U + 2 * photos_.size());
    EXPECT_EQ(lines[0], "ordalis: erreur du disque: unlinkat \"" + (backup_ / "old.jpg").string() +
                            "\": Read-only file system (EROFS 30)");
    for (std::size_t k = 1; k < lines.size(); ++k) {
      EXPECT_TRUE(lines[k].starts_with("ordalis: erreur du disque: openat \"" + backup_.string() + "/~ordalis-copy-"))
          << lines[k];
      EXPECT_TRUE(lines[k].ends_with(".part\": Read-only file system (EROFS 30)")) << lines[k];
    }
  }
}

// A stick that fails in the middle of the save, as ext4 meets it: after an
// error of its device it makes itself read-only. Nothing is told as a
// read-only disk, the outcome's lines name every photo the count leaves out,
// and once the disk is mounted again nothing stands under a photo's name
// unless it is whole.
TEST_F(SaveSelectionTest, AnExt4DiskThatFailsDuringTheSaveNamesEveryPhotoTheCountLeavesOut) {
  std::string device;
  const fs::path disk = temp_.path() / "stick";
  const std::string cannot = mounts_.Ext4(disk, "errors=remount-ro", device);
  if (!cannot.empty()) GTEST_SKIP() << "no ext4 disk: " << cannot;
  const fs::path trigger = "/sys/fs/ext4/" + device + "/trigger_fs_error";
  if (!fs::exists(trigger)) GTEST_SKIP() << "this kernel cannot be asked to fail ext4 (no " << trigger << ")";
  backup_ = disk / "Sauvegarde Ordalis";
  std::vector<std::string> photos;
  for (int i = 0; i < 40; ++i) {
    photos.push_back((photosDir_ / ("p" + std::to_string(i) + ".jpg")).string());
    WriteFile(photos.back(), PhotoBytes(i, 200'000));
  }
  SaveSteps steps;
  steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    if (NameOf(photo) == "p25.jpg") WriteFile(trigger, "1");
    return WriteBytes(photo, copy, stop);
  };
  test::CapturedStderr journal;
  const std::optional<SaveReport> report = Run(photos, steps);
  const std::vector<std::string> lines = journal.Lines();
  ASSERT_TRUE(report);

  EXPECT_GT(report->copied, 0) << "the disk failed before any batch was named";
  EXPECT_EQ(report->flushCause, Cause::kDiskError);
  for (const NotCopied& photo : report->notCopied) EXPECT_EQ(photo.cause, Cause::kDiskError) << photo.photo;
  const std::vector<std::string> outcome = OutcomeLines(*report, backup_.string(), photos);
  ASSERT_FALSE(outcome.empty());
  EXPECT_EQ(outcome.front(),
            "Enregistrement incomplet : les photos n'ont pas pu être écrites sur le disque (erreur du disque).");
  const auto notCopied = [](const std::string& line) { return line.starts_with("Non copiée : "); };
  EXPECT_EQ(std::ranges::count_if(outcome, notCopied), 40 - SavedCount(*report));
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.ends_with("(EROFS 30)") || line.ends_with("(EIO 5)")) << line;
  }

  ASSERT_EQ(::umount2(disk.c_str(), 0), 0);
  ASSERT_EQ(::mount(("/dev/" + device).c_str(), disk.c_str(), "ext4", 0, nullptr), 0) << "mounted again";
  for (const std::string& name : Names(backup_)) {
    if (IsTemporary(name)) continue;
    EXPECT_TRUE(ReadFile(backup_ / name) == ReadFile(photosDir_ / name)) << name << " stands whole or not at all";
  }
}

// A failure of no known cause is written once to the journal, where the save
// takes it, however many photos it leaves out; a known cause is not written.
TEST_F(SaveSelectionTest, AFailureOfNoKnownCauseIsWrittenOnceToTheJournal) {
  for (const int error : {EBADMSG, ENOSPC}) {
    SCOPED_TRACE(std::strerror(error));
    int syncs = 0;
    SaveSteps steps;
    steps.sync = [&](int folder, const std::vector<int>&) -> Outcome<void> {
      ++syncs;
      return SystemFailure(error, "syncfs", PathAt(folder));
    };
    test::CapturedStderr journal;
    const std::optional<SaveReport> report = Run(photos_, steps);
    const std::vector<std::string> lines = journal.Lines();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->notCopied.size(), 3U);
    ASSERT_GE(syncs, 1);
    if (error == ENOSPC) {
      EXPECT_TRUE(lines.empty()) << lines.front();
      continue;
    }
    EXPECT_EQ(report->CopyCauses(), std::vector<Cause>{Cause::kDiskError}) << "a flush's failure is the disk's";
    EXPECT_EQ(lines, std::vector<std::string>(static_cast<std::size_t>(syncs),
                                              "ordalis: erreur du disque: syncfs \"" + backup_.string() +
                                                  "\": Bad message (EBADMSG 74)"))
        << "one line for each batch's failure, not one for each photo";
  }
}

// A file holding more bytes than the size the system gives for it (/proc's
// files, and some network and FUSE drives' while a file changes) is never kept
// as a copy cut at that size.
TEST_F(SaveSelectionTest, APhotoLongerThanItsGivenSizeIsNotKeptCut) {
  const std::string misreported = "/proc/self/stat";
  struct stat info {};
  if (::stat(misreported.c_str(), &info) != 0 || info.st_size != 0) {
    GTEST_SKIP() << "no " << misreported << " given as empty";
  }
  const std::optional<SaveReport> report = Run({photos_[0], misreported});
  ASSERT_TRUE(report);
  EXPECT_EQ(report->copied, 1);
  ASSERT_EQ(report->notCopied.size(), 1U);
  EXPECT_EQ(report->notCopied[0].cause, Cause::kShortCopy);
  EXPECT_EQ(Names(backup_), std::set<std::string>{"p0.jpg"});
}

TEST_F(SaveSelectionTest, APhotoThatChangesWhileItIsCopiedIsLeftOut) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> change;
  } cases[] = {
      {"it grows", [](const fs::path& photo) { WriteFile(photo, PhotoBytes(1) + "more"); }},
      {"it shrinks", [](const fs::path& photo) { WriteFile(photo, PhotoBytes(1).substr(0, 50)); }},
      {"it is rewritten at the same size",
       [](const fs::path& photo) {
         WriteFile(photo, PhotoBytes(9));
         fs::last_write_time(photo, fs::last_write_time(photo) + std::chrono::seconds(5));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(photos_[1], PhotoBytes(1));
    for (const bool before : {true, false}) {
      SaveSteps steps;
      steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
        if (NameOf(photo) != "p1.jpg") return WriteBytes(photo, copy, stop);
        if (before) c.change(PathOf(photo));
        const Outcome<void> written = WriteBytes(photo, copy, stop);
        if (!before) c.change(PathOf(photo));
        return written;
      };
      WriteFile(photos_[1], PhotoBytes(1));
      const std::optional<SaveReport> report = Run(photos_, steps);
      ASSERT_TRUE(report);
      EXPECT_EQ(report->copied, 2);
      ASSERT_EQ(report->notCopied.size(), 1U);
      EXPECT_EQ(report->notCopied[0].cause, Cause::kPhotoChanged) << (before ? "before" : "after") << " the bytes";
      EXPECT_EQ(Names(backup_), (std::set<std::string>{"p0.jpg", "p2.jpg"}));
    }
  }
}

TEST_F(SaveSelectionTest, CopiesKeepTheirPhotosModificationAndAccessTimes) {
  const struct timespec times[2] = {{1'234'567'000, 0}, {1'000'000'000, 500'000'000}};
  for (const std::string& photo : photos_) ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
  const std::optional<SaveReport> report = Run(photos_);
  ASSERT_TRUE(report);
  ASSERT_TRUE(report->Complete());
  for (const std::string& photo : photos_) {
    struct stat copy {};
    ASSERT_EQ(::stat((backup_ / fs::path(photo).filename()).c_str(), &copy), 0);
    EXPECT_EQ(copy.st_atim.tv_sec, times[0].tv_sec);
    EXPECT_EQ(copy.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(copy.st_mtim.tv_nsec, times[1].tv_nsec);
  }
}

// --- The order of the steps, and a stop or a fault at each ----------------------

// The photo whose copy bears a temporary name: each photo's is its own number,
// and a copy written again is numbered after the first copies of all photos.
int PhotoOfTemporary(const std::string& name, int photos = 3) {
  if (!IsTemporary(name)) return -1;
  return std::stoi(name.substr(std::string("~ordalis-copy-").size())) % photos;
}

// What the seams saw of the batches: the photos each batch made durable, and
// whether a name was ever given to a copy not yet durable.
struct Seen {
  int photos = 3;  // in the selection
  std::vector<std::set<int>> batches;
  std::set<int> durable;
  std::vector<int> handledAtSync;
  std::vector<std::string> namedBeforeDurable;

  BatchSyncer Syncer(SaveProgress& progress, std::function<Outcome<void>()> event = {}) {
    return [this, &progress, event](int folder, const std::vector<int>& copies) {
      std::set<int> batch;
      for (const int copy : copies) batch.insert(PhotoOfTemporary(PathOf(copy).filename(), photos));
      handledAtSync.push_back(progress.handled);
      batches.push_back(batch);
      const Outcome<void> happened = event ? event() : Outcome<void>();
      if (!happened) return happened;
      const Outcome<void> synced = SyncCopies(folder, copies);
      if (synced) durable.insert(batch.begin(), batch.end());
      return synced;
    };
  }
  CopyNamer Namer(std::function<Outcome<void>()> event = {}) {
    return [this, event](int folder, const std::string& from, const std::string& to) {
      if (!durable.contains(PhotoOfTemporary(from, photos))) namedBeforeDurable.push_back(to);
      const Outcome<void> happened = event ? event() : Outcome<void>();
      return happened ? GiveName(folder, from, to) : happened;
    };
  }
};

// A batch's sync finds no copy on its way to the device, nor sees one begun
// while it runs; a batch's copies bear their names only once it is on the
// device, and the count the window shows is of photos on the device.
TEST_F(SaveSelectionTest, EachBatchReachesTheDeviceAloneAndOnlyThenItsCopiesBearTheirNames) {
  // Large enough that the first batch ends by its bytes, with photos after it.
  std::vector<std::string> photos;
  for (int i = 0; i < 5; ++i) {
    photos.push_back((photosDir_ / ("big" + std::to_string(i) + ".jpg")).string());
    WriteFile(photos.back(), PhotoBytes(i, 3'000'000));
  }
  SaveProgress progress;
  Seen seen;
  seen.photos = 5;
  SaveSteps seams;
  std::mutex onTheWay;
  std::set<int> started;  // copies started on their way to the device, and not yet taken by it
  bool syncing = false;
  seams.copy.writeBack = [&](int copy, bool wait) {
    const int photo = PhotoOfTemporary(PathOf(copy).filename(), 5);
    // A slow device: the writer, were it not held back, would run ahead.
    if (wait) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Outcome<void> done = WriteBack(copy, wait);
    const std::lock_guard<std::mutex> lock(onTheWay);
    if (wait) {
      started.erase(photo);
    } else {
      EXPECT_FALSE(syncing) << "copy " << photo << " begun while a batch is synced";
      started.insert(photo);
      // The copy before it on its way, at most: a copy is larger than the bytes
      // the writer may have on their way, whatever the device's pace.
      EXPECT_LE(started.size(), 2U) << "the writer ran ahead of the device";
    }
    return done;
  };
  const BatchSyncer record = seen.Syncer(progress);
  seams.sync = [&](int folder, const std::vector<int>& copies) {
    {
      const std::lock_guard<std::mutex> lock(onTheWay);
      EXPECT_TRUE(started.empty()) << "the sync met copy " << *started.begin() << " on its way";
      syncing = true;
    }
    std::set<std::string> names = Names(backup_);
    for (const int copy : copies) {
      const int photo = PhotoOfTemporary(PathOf(copy).filename(), 5);
      EXPECT_FALSE(names.contains("big" + std::to_string(photo) + ".jpg")) << "named before it is on the device";
    }
    EXPECT_LE(std::erase_if(names, IsTemporary), 2 * kBatchCopies + 1) << "more than two batches not on the device";
    EXPECT_FALSE(progress.flushing);
    Outcome<void> synced = record(folder, copies);
    const std::lock_guard<std::mutex> lock(onTheWay);
    syncing = false;
    return synced;
  };
  seams.copy.name = seen.Namer();
  bool flushed = false;
  int handledAtFlush = -1;
  seams.flush = [&](int folder) {
    flushed = true;
    handledAtFlush = progress.handled;
    EXPECT_TRUE(progress.flushing);
    EXPECT_EQ(Names(backup_).size(), 5U);
    return FlushFolder(folder);
  };
  const SaveReport report = SaveSelection(photos, backup_.string(), seams, progress);
  EXPECT_TRUE(report.Complete());
  EXPECT_TRUE(flushed);
  ASSERT_GE(seen.batches.size(), 2U) << "one batch only: the pipeline was not exercised";
  EXPECT_LT(seen.batches.front().size(), 5U);
  // In order, each photo once; a photo is counted once its name is on the
  // device too: with the sync of the batch after its own, or the closing flush.
  int durableBefore = 0;
  int namedSince = 0;
  int next = 0;
  for (std::size_t k = 0; k < seen.batches.size(); ++k) {
    EXPECT_EQ(seen.handledAtSync[k], durableBefore - namedSince) << "batch " << k;
    for (const int photo : seen.batches[k]) EXPECT_EQ(photo, next++);
    namedSince = static_cast<int>(seen.batches[k].size());
    durableBefore += namedSince;
  }
  EXPECT_EQ(next, 5);
  EXPECT_EQ(handledAtFlush, 5 - namedSince);
  EXPECT_EQ(progress.handled, 5);
  EXPECT_TRUE(seen.namedBeforeDurable.empty()) << seen.namedBeforeDurable.front();
  ExpectWholeCopies(photos, report);
}

// A batch ends once its first copy has waited about a second, even while the
// next copy is long in coming: the figure moves on a slow device.
TEST_F(SaveSelectionTest, ABatchEndsOnItsOwnOnceItsFirstCopyHasWaitedASecond) {
  SaveProgress progress;
  std::atomic<bool> counted{false};
  SaveSteps seams;
  seams.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    if (NameOf(photo) == "p2.jpg") {
      counted = Eventually([&] { return progress.handled == 2; });
    }
    return WriteBytes(photo, copy, stop);
  };
  const SaveReport report = SaveSelection(photos_, backup_.string(), seams, progress);
  EXPECT_TRUE(counted) << "the first two copies waited for the third";
  EXPECT_TRUE(report.Complete());
  ExpectWholeCopies(photos_, report);
}

enum class Step {
  kNone,
  kBeforeFirstBytes,
  kFirstWrite,
  kLastWrite,
  kWriteBack,  // the last copy's write-back, awaited once it is written
  kBatchFlush,
  kAfterBatchFlush,  // between the batch's flush and its names
  kSecondName,       // in the middle of the batch's names
  kFlush,
};
// A fault is the disk's input or output error, or an error of no cause of its
// own (a checksum the file system found wrong), which is the disk's all the same.
enum class Event { kStop, kFault, kFaultOfNoKnownCause };

struct StepCase {
  const char* name;
  Step step;
  Event event;
  bool stopped;
  std::vector<std::string> saved;   // names in the backup folder afterwards
  std::vector<std::string> notCopied;  // names
  bool flushed;
  Cause flushCause = Cause::kNone;
};

// A stop ends the writing after the copy under way; what is written by then
// reaches the device and is named, so that a stop is never cut through a
// batch; the quit waits for no flush of the names.
const StepCase kStepCases[] = {
    {"StopAsTheFirstCopyBegins", Step::kBeforeFirstBytes, Event::kStop, true, {"p0.jpg"}, {}, false},
    {"StopDuringTheFirstCopy", Step::kFirstWrite, Event::kStop, true, {"p0.jpg"}, {}, false},
    {"StopDuringTheLastCopy", Step::kLastWrite, Event::kStop, true, {"p0.jpg", "p1.jpg", "p2.jpg"}, {}, false},
    {"StopWhileACopyReachesTheDevice", Step::kWriteBack, Event::kStop, true, {"p0.jpg", "p1.jpg", "p2.jpg"}, {},
     false},
    {"StopWhileTheBatchReachesTheDevice", Step::kBatchFlush, Event::kStop, true, {"p0.jpg", "p1.jpg", "p2.jpg"}, {},
     false},
    {"StopBetweenTheBatchsFlushAndItsNames", Step::kAfterBatchFlush, Event::kStop, true,
     {"p0.jpg", "p1.jpg", "p2.jpg"}, {}, false},
    {"StopInTheMiddleOfTheBatchsNames", Step::kSecondName, Event::kStop, true, {"p0.jpg", "p1.jpg", "p2.jpg"}, {},
     false},
    {"StopDuringTheFlush", Step::kFlush, Event::kStop, false, {"p0.jpg", "p1.jpg", "p2.jpg"}, {}, true},
    {"FaultInTheFirstCopy", Step::kFirstWrite, Event::kFault, false, {"p1.jpg", "p2.jpg"}, {"p0.jpg"}, true},
    {"FaultInTheLastCopy", Step::kLastWrite, Event::kFault, false, {"p0.jpg", "p1.jpg"}, {"p2.jpg"}, true},
    {"FaultWhileACopyReachesTheDevice", Step::kWriteBack, Event::kFault, false, {"p0.jpg", "p1.jpg"}, {"p2.jpg"},
     true},
    {"FaultOfNoKnownCauseWhileACopyReachesTheDevice", Step::kWriteBack, Event::kFaultOfNoKnownCause, false,
     {"p0.jpg", "p1.jpg"}, {"p2.jpg"}, true},
    {"FaultWhileTheBatchReachesTheDevice", Step::kBatchFlush, Event::kFault, false, {},
     {"p0.jpg", "p1.jpg", "p2.jpg"}, true},
    {"FaultInTheMiddleOfTheBatchsNames", Step::kSecondName, Event::kFault, false, {"p0.jpg", "p2.jpg"}, {"p1.jpg"},
     true},
    {"FaultInTheFlush", Step::kFlush, Event::kFault, false, {"p0.jpg", "p1.jpg", "p2.jpg"}, {}, true,
     Cause::kDiskError},
    {"FaultOfNoKnownCauseWhileTheBatchReachesTheDevice", Step::kBatchFlush, Event::kFaultOfNoKnownCause, false, {},
     {"p0.jpg", "p1.jpg", "p2.jpg"}, true},
    {"FaultOfNoKnownCauseInTheFlush", Step::kFlush, Event::kFaultOfNoKnownCause, false,
     {"p0.jpg", "p1.jpg", "p2.jpg"}, {}, true, Cause::kDiskError},
};

class AtEachStep : public SaveSelectionTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(AtEachStep, AStopEndsTheSaveAfterTheCopyUnderWayAndAFaultIsReported) {
  const StepCase& c = GetParam();
  SaveProgress progress;
  bool flushed = false;
  // At its step, the event: the stop as the window sets it, or the disk's error.
  const auto happen = [&](Step step) -> Outcome<void> {
    if (step != c.step) return {};
    switch (c.event) {
      case Event::kStop:
        progress.stop = true;
        return {};
      case Event::kFault:
        return SystemFailure(EIO);
      case Event::kFaultOfNoKnownCause:
        return SystemFailure(EBADMSG);
    }
    return {};
  };
  Seen seen;
  SaveSteps steps;
  // A stop in a copy comes once its bytes are written, or, for the first, also
  // before: a copy begun is finished either way.
  steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    const std::string name = NameOf(photo);
    if (name == "p0.jpg") static_cast<void>(happen(Step::kBeforeFirstBytes));
    const Step step = name == "p0.jpg" ? Step::kFirstWrite : name == "p2.jpg" ? Step::kLastWrite : Step::kNone;
    if (c.event != Event::kStop && step == c.step) return happen(step);
    const Outcome<void> written = WriteBytes(photo, copy, stop);
    static_cast<void>(happen(step));
    return written;
  };
  steps.copy.writeBack = [&](int copy, bool wait) {
    if (wait && PhotoOfTemporary(PathOf(copy).filename()) == 2) {
      if (Outcome<void> happened = happen(Step::kWriteBack); !happened) return happened;
    }
    return WriteBack(copy, wait);
  };
  const BatchSyncer sync = seen.Syncer(progress, [&] { return happen(Step::kBatchFlush); });
  steps.sync = [&](int folder, const std::vector<int>& copies) {
    const Outcome<void> synced = sync(folder, copies);
    if (synced) static_cast<void>(happen(Step::kAfterBatchFlush));
    return synced;
  };
  int names = 0;
  steps.copy.name = seen.Namer([&] { return happen(++names == 2 ? Step::kSecondName : Step::kNone); });
  steps.flush = [&](int folder) {
    flushed = true;
    const Outcome<void> happened = happen(Step::kFlush);
    return happened ? FlushFolder(folder) : happened;
  };

  const SaveReport report = SaveSelection(photos_, backup_.string(), steps, progress);

  // What the first line is made of.
  EXPECT_EQ(report.stopped, c.stopped);
  EXPECT_EQ(flushed, c.flushed);
  EXPECT_EQ(report.flushCause, c.flushCause);
  std::vector<std::string> notCopied;
  for (const NotCopied& photo : report.notCopied) {
    notCopied.push_back(fs::path(photo.photo).filename());
    EXPECT_EQ(photo.cause, Cause::kDiskError);
  }
  EXPECT_EQ(notCopied, c.notCopied);
  EXPECT_EQ(report.copied, static_cast<int>(c.saved.size()));
  EXPECT_EQ(progress.handled, static_cast<int>(c.saved.size() + c.notCopied.size()));
  // Nothing under a photo's name unless whole, and only once on the device.
  const std::set<std::string> left = Names(backup_);
  EXPECT_EQ(std::vector<std::string>(left.begin(), left.end()), c.saved) << "no temporary file is left";
  for (const std::string& name : c.saved) EXPECT_TRUE(ReadFile(backup_ / name) == ReadFile(photosDir_ / name)) << name;
  EXPECT_TRUE(seen.namedBeforeDurable.empty()) << seen.namedBeforeDurable.front();
  for (const std::string& name : c.saved) {
    EXPECT_TRUE(seen.durable.contains(name[1] - '0')) << name << " is counted but was never made durable";
  }
}

INSTANTIATE_TEST_SUITE_P(Save, AtEachStep, ::testing::ValuesIn(kStepCases),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// --- A drive with bad sectors, and exceptions ----------------------------------

// Where the drive fails: once, or at every try.
enum class DriveFault {
  kFirstSync,         // the first batch's flush reports an error
  kEverySync,         // every flush reports an error
  kFirstWriteBack,    // the first copy's write-back fails once, after the last copy is written
};

struct DriveCase {
  const char* name;
  WriteErrors errors;
  DriveFault fault;
  std::vector<std::string> notCopied;  // names, the disk's error
  // How many times each photo is written: 0 for twice in the batch whose flush
  // failed first and, elsewhere, once where errors are told to their copy and
  // once or twice where they are told to the next flush, as the batches fall.
  std::vector<int> writes;
};

// A copy is counted only when nothing since its write has told an error it
// could own; a copy that cannot be shown on the device is written again once.
const DriveCase kDriveCases[] = {
    {"AFlushErrorWritesItsBatchAgain", WriteErrors::kToTheCopy, DriveFault::kFirstSync, {}, {0, 0, 0}},
    {"AFlushErrorToldToTheNextFlushWritesItsBatchAgain", WriteErrors::kToTheNextFlush, DriveFault::kFirstSync, {},
     {0, 0, 0}},
    {"AWriteBackErrorKeptWithItsCopyWritesOnlyItAgain", WriteErrors::kToTheCopy, DriveFault::kFirstWriteBack, {},
     {2, 1, 1}},
    {"AWriteBackErrorToldToTheNextFlushWritesAgainEveryCopyBegunBeforeIt", WriteErrors::kToTheNextFlush,
     DriveFault::kFirstWriteBack, {}, {2, 2, 2}},
    {"ADriveThatFailsAgainLeavesOutEveryCopyItMayCover", WriteErrors::kToTheNextFlush, DriveFault::kEverySync,
     {"p0.jpg", "p1.jpg", "p2.jpg"}, {2, 2, 2}},
    {"ADriveThatFailsAgainLeavesOutEveryCopyOfItsBatch", WriteErrors::kToTheCopy, DriveFault::kEverySync,
     {"p0.jpg", "p1.jpg", "p2.jpg"}, {2, 2, 2}},
};

class OnASickDrive : public SaveSelectionTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(OnASickDrive, EveryCopyCountedIsWholeAndOnTheDeviceAfterItsLastWrite) {
  const DriveCase& c = GetParam();
  SaveProgress progress;
  Seen seen;
  SaveSteps steps;
  steps.writeErrors = c.errors;
  std::array<std::atomic<int>, 3> writes{};
  std::mutex seenLock;  // the writer's first writes and the syncer's seams meet here
  steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    const int k = NameOf(photo)[1] - '0';
    {
      const std::lock_guard<std::mutex> lock(seenLock);
      seen.durable.erase(k);  // a copy written again is durable only once made so again
    }
    if (writes[static_cast<std::size_t>(k)] == 1) {
      // The copy the disk failed keeps its blocks while the photo is written
      // again, lest the new copy be given the same bad ones.
      const std::set<std::string> names = Names(backup_);
      EXPECT_EQ(std::count_if(names.begin(), names.end(),
                              [k](const std::string& name) { return PhotoOfTemporary(name) == k; }),
                2)
          << "p" << k << " written again where its failed copy was";
    }
    const Outcome<void> written = WriteBytes(photo, copy, stop);
    ++writes[static_cast<std::size_t>(k)];
    return written;
  };
  std::atomic<bool> failedOnce{false};
  steps.copy.writeBack = [&](int copy, bool wait) {
    if (c.fault == DriveFault::kFirstWriteBack && wait && PhotoOfTemporary(PathOf(copy).filename()) == 0 &&
        !failedOnce) {
      // Told once the last copy is begun, as a drive tells it late.
      EXPECT_TRUE(Eventually([&] { return writes[2] > 0; }));
      failedOnce = true;
      return Outcome<void>(SystemFailure(EIO));
    }
    return WriteBack(copy, wait);
  };
  std::set<int> firstFailed;
  const BatchSyncer sync = seen.Syncer(progress, [&]() -> Outcome<void> {
    if (c.fault == DriveFault::kEverySync || (c.fault == DriveFault::kFirstSync && !failedOnce.exchange(true))) {
      if (firstFailed.empty()) firstFailed = seen.batches.back();
      return SystemFailure(EIO);
    }
    return {};
  });
  steps.sync = [&](int folder, const std::vector<int>& copies) {
    const std::lock_guard<std::mutex> lock(seenLock);
    return sync(folder, copies);
  };
  const CopyNamer name = seen.Namer();
  steps.copy.name = [&](int folder, const std::string& from, const std::string& to) {
    const std::lock_guard<std::mutex> lock(seenLock);
    return name(folder, from, to);
  };

  const SaveReport report = SaveSelection(photos_, backup_.string(), steps, progress);

  std::vector<std::string> notCopied;
  for (const NotCopied& photo : report.notCopied) {
    notCopied.push_back(fs::path(photo.photo).filename());
    EXPECT_EQ(photo.cause, Cause::kDiskError);
  }
  EXPECT_EQ(notCopied, c.notCopied);
  EXPECT_EQ(progress.handled, 3);
  ExpectWholeCopies(photos_, report);
  std::set<std::string> left = Names(backup_);
  EXPECT_EQ(std::erase_if(left, IsTemporary), 0U) << "a copy set aside is left after the save";
  EXPECT_TRUE(seen.namedBeforeDurable.empty()) << seen.namedBeforeDurable.front() << " named before it was durable";
  for (std::size_t k = 0; k < c.writes.size(); ++k) {
    const int written = writes[k];
    if (c.writes[k] != 0) {
      EXPECT_EQ(written, c.writes[k]) << "p" << k;
    } else if (firstFailed.contains(static_cast<int>(k))) {
      EXPECT_EQ(written, 2) << "p" << k << ", of the batch that failed";
    } else {
      EXPECT_EQ(written, c.errors == WriteErrors::kToTheCopy ? 1 : std::clamp(written, 1, 2)) << "p" << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Save, OnASickDrive, ::testing::ValuesIn(kDriveCases),
                         [](const ::testing::TestParamInfo<DriveCase>& info) { return std::string(info.param.name); });

// Where an exception is thrown, and on which thread.
enum class Thrown { kInTheSecondWrite, kInTheSecondWriteBack, kInTheFirstSync, kInTheSecondName };

// An exception on the writer's thread or the syncer's is a failure told like
// another: the photos it held, and those the writer had not reached, are told
// as not copied for no cause known; the others are saved.
TEST_F(SaveSelectionTest, AnExceptionOnEitherThreadOfTheSaveIsToldAsAFailure) {
  for (const Thrown thrown :
       {Thrown::kInTheSecondWrite, Thrown::kInTheSecondWriteBack, Thrown::kInTheFirstSync, Thrown::kInTheSecondName}) {
    SCOPED_TRACE(static_cast<int>(thrown));
    fs::remove_all(backup_);
    SaveSteps steps;
    steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
      if (thrown == Thrown::kInTheSecondWrite && NameOf(photo) == "p1.jpg") throw std::runtime_error("write");
      return WriteBytes(photo, copy, stop);
    };
    steps.copy.writeBack = [&](int copy, bool wait) {
      if (thrown == Thrown::kInTheSecondWriteBack && wait && PhotoOfTemporary(PathOf(copy).filename()) == 1) {
        throw std::bad_alloc();
      }
      return WriteBack(copy, wait);
    };
    std::set<std::string> firstBatch;
    steps.sync = [&](int folder, const std::vector<int>& copies) {
      if (thrown == Thrown::kInTheFirstSync && firstBatch.empty()) {
        for (const int copy : copies) firstBatch.insert("p" + std::to_string(PhotoOfTemporary(PathOf(copy).filename())) + ".jpg");
        throw std::runtime_error("sync");
      }
      return SyncCopies(folder, copies);
    };
    steps.copy.name = [&](int folder, const std::string& from, const std::string& to) {
      if (thrown == Thrown::kInTheSecondName && to == "p1.jpg") throw std::runtime_error("name");
      return GiveName(folder, from, to);
    };
    const std::optional<SaveReport> report = Run(photos_, steps);
    ASSERT_TRUE(report);
    std::set<std::string> notCopied;
    for (const NotCopied& photo : report->notCopied) {
      notCopied.insert(fs::path(photo.photo).filename());
      EXPECT_EQ(photo.cause, Cause::kOther);
    }
    const std::set<std::string> expected =
        thrown == Thrown::kInTheSecondWrite ? std::set<std::string>{"p1.jpg", "p2.jpg"}
        : thrown == Thrown::kInTheFirstSync ? firstBatch
                                            : std::set<std::string>{"p1.jpg"};
    EXPECT_EQ(notCopied, expected);
    ExpectWholeCopies(photos_, *report);
  }
}

// More copies in a batch than temporary names are tried beside a taken one:
// each still gets a name of its own. While a batch is named, the writer fills
// the next one, the copy it writes and those on their way included, and then
// waits: the copies written and not yet named are never more than the batch
// being named and one batch more, however the threads are scheduled.
TEST_F(SaveSelectionTest, ABatchOfManyCopiesGivesEachATemporaryNameOfItsOwn) {
  std::vector<std::string> photos;
  for (int i = 0; i < 3 * static_cast<int>(kBatchCopies); ++i) {
    photos.push_back((photosDir_ / ("m" + std::to_string(i) + ".jpg")).string());
    WriteFile(photos.back(), PhotoBytes(i, 100));
  }
  SaveSteps steps;
  std::size_t firstBatch = 0;
  steps.sync = [&](int folder, const std::vector<int>& copies) {
    if (firstBatch == 0) firstBatch = copies.size();
    return SyncCopies(folder, copies);
  };
  bool first = true;
  steps.copy.name = [&](int folder, const std::string& from, const std::string& to) {
    if (first) {
      first = false;
      const auto unnamed = [&] { return static_cast<std::size_t>(std::ranges::count_if(Names(backup_), IsTemporary)); };
      EXPECT_LE(firstBatch, kBatchCopies);
      // The writer may still be filling the next batch: given the time, it
      // fills it, and would go past it were it not held.
      EXPECT_FALSE(Eventually([&] { return unnamed() > firstBatch + kBatchCopies; }, std::chrono::seconds(1)))
          << unnamed() << " copies written and not named, with a batch of " << firstBatch << " being named";
    }
    return GiveName(folder, from, to);
  };
  const std::optional<SaveReport> report = Run(photos, steps);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->Complete()) << (report->notCopied.empty() ? "" : CauseText(report->notCopied[0].cause));
  ExpectWholeCopies(photos, *report);
}

// A stop in the middle of a photo longer than a step of the copy ends it there:
// its temporary file goes, and the photos before it stay.
TEST_F(SaveSelectionTest, AStopInALongCopyEndsItAndRemovesItsTemporaryFile) {
  const std::string big = (photosDir_ / "big.jpg").string();
  WriteFile(big, std::string(20 << 20, 'x'));
  SaveProgress progress;
  SaveSteps steps;
  steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    if (NameOf(photo) == "big.jpg") progress.stop = true;
    const Outcome<void> written = WriteBytes(photo, copy, stop);
    if (NameOf(photo) == "big.jpg") {
      EXPECT_EQ(written ? 0 : written.Why().error, ECANCELED);
      EXPECT_LT(::lseek(copy, 0, SEEK_CUR), 20 << 20) << "the copy went on to its end";
      EXPECT_GT(::lseek(copy, 0, SEEK_CUR), 0) << "the copy under way was not begun";
    }
    return written;
  };
  const SaveReport report = SaveSelection({photos_[0], big, photos_[1]}, backup_.string(), steps, progress);
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.copied, 1);
  EXPECT_TRUE(report.notCopied.empty());
  EXPECT_EQ(Names(backup_), std::set<std::string>{"p0.jpg"});
}

// A stop that comes as the old content is removed ends the removal there: what
// is left of it is no failure, and nothing is copied or flushed.
TEST_F(SaveSelectionTest, AStopDuringTheRemovalEndsItThereAndTheSaveWithIt) {
  fs::create_directories(backup_ / "old" / "deeper");
  for (const char* name : {"a.jpg", "old/b.jpg", "old/deeper/c.jpg"}) WriteFile(backup_ / name, name);
  SaveProgress progress;
  bool flushed = false;
  int written = 0;
  SaveSteps steps;
  steps.removing = [&](const std::atomic<bool>&) { progress.stop = true; };
  steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    ++written;
    return WriteBytes(photo, copy, stop);
  };
  steps.flush = [&](int folder) {
    flushed = true;
    return FlushFolder(folder);
  };

  const SaveReport report = SaveSelection(photos_, backup_.string(), steps, progress);

  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.removalCause, Cause::kNone);
  EXPECT_TRUE(report.notRemoved.empty());
  EXPECT_EQ(report.copied, 0);
  EXPECT_TRUE(report.notCopied.empty());
  EXPECT_EQ(written, 0);
  EXPECT_FALSE(flushed);
  for (const char* name : {"a.jpg", "old/b.jpg", "old/deeper/c.jpg"}) EXPECT_EQ(ReadFile(backup_ / name), name) << name;
  EXPECT_EQ(ReadFile(outside_ / "precious.jpg"), "not to be touched");
}

// --- Names swapped, other saves, and a save killed half-way ---------------------

TEST_F(SaveSelectionTest, TheFolderSwappedForALinkDuringTheSaveNeverRedirectsACopy) {
  WriteFile(outside_ / "p1.jpg", "the user's own");
  const fs::path moved = temp_.path() / "moved away";
  SaveSteps steps;
  steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    if (NameOf(photo) == "p1.jpg") {
      fs::rename(backup_, moved);
      fs::create_directory_symlink(outside_, backup_);
    }
    return WriteBytes(photo, copy, stop);
  };
  const std::optional<SaveReport> report = Run(photos_, steps);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->copied, 3);
  EXPECT_TRUE(report->moved) << "the folder's path no longer leads to the photos";
  EXPECT_EQ(report->movedTo, moved.string());
  EXPECT_FALSE(report->Complete());
  EXPECT_EQ(Names(outside_), (std::set<std::string>{"p1.jpg", "precious.jpg"}));
  EXPECT_EQ(ReadFile(outside_ / "p1.jpg"), "the user's own");
  EXPECT_EQ(Names(moved), (std::set<std::string>{"p0.jpg", "p1.jpg", "p2.jpg"}));
  for (const std::string& photo : photos_) EXPECT_TRUE(ReadFile(moved / fs::path(photo).filename()) == ReadFile(photo));
}

TEST_F(SaveSelectionTest, TheFolderRemovedDuringTheSaveIsToldAndItsCopiesAreNotCounted) {
  SaveSteps steps;
  steps.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    if (NameOf(photo) == "p2.jpg") {
      EXPECT_TRUE(Eventually([&] { return fs::exists(backup_ / "p0.jpg"); }));
      fs::remove_all(backup_);
    }
    return WriteBytes(photo, copy, stop);
  };
  const std::optional<SaveReport> report = Run(photos_, steps);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->removed);
  EXPECT_FALSE(report->moved);
  EXPECT_FALSE(report->Complete());
  EXPECT_FALSE(fs::exists(backup_)) << "nothing made again in its place";
  EXPECT_EQ(Names(outside_), std::set<std::string>{"precious.jpg"});
}

TEST_F(SaveSelectionTest, ASecondSaveIntoTheSameFolderIsTurnedAwayBeforeItRemovesAnything) {
  fs::create_directories(backup_);
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
  SaveSteps held;
  held.copy.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    entered = true;
    EXPECT_TRUE(Eventually([&] { return released.load(); }));
    return WriteBytes(photo, copy, stop);
  };
  SaveProgress firstProgress;
  SaveReport first;
  std::thread firstSave([&] { first = SaveSelection(photos_, backup_.string(), held, firstProgress); });
  const bool began = Eventually([&] { return entered.load(); });
  EXPECT_TRUE(began);
  const std::set<std::string> during = Names(backup_);

  SaveProgress secondProgress;
  const SaveReport second = SaveSelection({photos_[0]}, backup_.string(), {}, secondProgress);
  EXPECT_EQ(Names(backup_), during) << "the second save removed or copied something";
  released = true;
  firstSave.join();

  EXPECT_TRUE(second.busy);
  EXPECT_EQ(second.copied, 0);
  EXPECT_FALSE(second.Complete());
  EXPECT_TRUE(first.Complete());
  ExpectWholeCopies(photos_, first);
  EXPECT_EQ(Names(backup_), (std::set<std::string>{"p0.jpg", "p1.jpg", "p2.jpg"}));

  SaveProgress thirdProgress;
  EXPECT_FALSE(SaveSelection(photos_, backup_.string(), {}, thirdProgress).busy) << "the lock ends with the save";
}

TEST_F(SaveSelectionTest, ASaveKilledHalfWayLeavesNoShortCopyAndTheNextSaveClearsItsFiles) {
  std::vector<std::string> photos = photos_;
  photos.push_back((photosDir_ / "big.jpg").string());
  WriteFile(photos.back(), PhotoBytes(4, 3'000'000));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed in the middle of the last photo, half of it written.
    SaveSteps steps;
    steps.copy.write = [](int photo, int copy, const std::atomic<bool>& stop) {
      if (NameOf(photo) != "big.jpg") return WriteBytes(photo, copy, stop);
      const std::string bytes = ReadFile(PathOf(photo));
      if (::write(copy, bytes.data(), bytes.size() / 2) < 0) ::_exit(2);
      ::kill(::getpid(), SIGKILL);
      return Outcome<void>();
    };
    SaveProgress progress;
    SaveSelection(photos, backup_.string(), steps, progress);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  int temporary = 0;
  for (const std::string& name : Names(backup_)) {
    if (IsTemporary(name)) {
      ++temporary;
      continue;
    }
    const fs::path photo = photosDir_ / name;
    EXPECT_TRUE(ReadFile(backup_ / name) == ReadFile(photo)) << name << " stands whole or not at all";
  }
  EXPECT_GE(temporary, 1);
  EXPECT_LE(temporary, 2 * static_cast<int>(kBatchCopies) + 1)
      << "one batch reaching the device, one being written, and the copy under way";

  const std::optional<SaveReport> report = Run(photos);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->Complete());
  EXPECT_EQ(report->copied, 4);
  EXPECT_TRUE(report->notRemoved.empty());
  EXPECT_EQ(Names(backup_), (std::set<std::string>{"big.jpg", "p0.jpg", "p1.jpg", "p2.jpg"}));
  ExpectWholeCopies(photos, *report);
}

TEST_F(SaveSelectionTest, LeftoversAreListedByName) {
  fs::create_directories(backup_);
  for (const char* name : {".zeta", ".alpha", ".Mid", ".beta"}) WriteFile(backup_ / name, "hidden");
  const std::optional<SaveReport> report = Run(photos_);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->notRemoved,
            (std::vector<std::string>{(backup_ / ".Mid").string(), (backup_ / ".alpha").string(),
                                      (backup_ / ".beta").string(), (backup_ / ".zeta").string()}));
}

}  // namespace
}  // namespace ordalis
