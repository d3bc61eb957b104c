// The save's work on real files and real faults: photos reached through links or
// a second mount, leftovers the removal may not take, a full disk, a vanished
// photo, a folder that cannot be made, a copy cut short and a flush that fails.
// Each case checks that nothing outside the backup folder changed.
#include "backup/save_selection.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/inside_backup.h"
#include "support/file_helpers.h"
#include "support/temp_folder.h"

namespace ordalis {
namespace {

using test::Names;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
namespace fs = std::filesystem;

std::string PhotoBytes(int seed, int size = 9'000) {
  std::string bytes = "\xFF\xD8\xFF\xE1";
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((i * 13 + seed) & 0xFF);
  return bytes + "\xFF\xD9";
}

// Mounting needs root and a mount namespace of the test's own, so that nothing
// it mounts is seen outside; the reason it cannot when it cannot.
std::string CannotMount() {
  static const std::string reason = [] {
    if (::geteuid() != 0) return std::string("mounting needs root");
    if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace of its own (unshare failed)");
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("mounts cannot be made private");
    }
    return std::string();
  }();
  return reason;
}

// Everything under root but the backup folder: kind, and bytes or link target.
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
  void TearDown() override {
    for (auto mount = mounts_.rbegin(); mount != mounts_.rend(); ++mount) ::umount2(mount->c_str(), MNT_DETACH);
  }

  void Mount(const fs::path& at, const char* type, const char* options, unsigned long flags = 0,
             const char* source = "none") {
    fs::create_directories(at);
    ASSERT_EQ(::mount(source, at.c_str(), type, flags, options), 0) << "mount on " << at;
    mounts_.push_back(at);
  }

  // As the window does it: refused when a photo lies in the backup folder.
  std::optional<SaveReport> Run(const std::vector<std::string>& photos, const SaveSteps& steps = {}) {
    if (AnyPhotoInside(photos, backup_.string())) return std::nullopt;
    SaveProgress progress;
    SaveReport report = SaveSelection(photos, backup_.string(), steps, progress);
    EXPECT_EQ(progress.handled, static_cast<int>(photos.size()));
    return report;
  }

  TempFolder temp_;
  const fs::path photosDir_ = temp_.path() / "photos";
  const fs::path outside_ = temp_.path() / "outside";
  fs::path backup_ = temp_.path() / "Sauvegarde Ordalis";
  std::vector<std::string> photos_;
  std::vector<fs::path> mounts_;
};

struct Expected {
  bool refused = false;
  int copied = 0;
  std::vector<Cause> copyCauses = {};
  Cause removal = Cause::kNone;
  std::vector<std::string> notRemoved = {};  // names
  Cause folder = Cause::kNone;
};

TEST_F(SaveSelectionTest, RealFaultsAreReportedWithTheirCauseAndNothingOutsideChanges) {
  struct Case {
    const char* what;
    bool mounts;
    // Prepares the fault; returns the selection to save.
    std::function<std::vector<std::string>(SaveSelectionTest&)> prepare;
    Expected expected;
  };
  const Case cases[] = {
      {"a link to a file inside the backup folder", false,
       [](SaveSelectionTest& t) {
         fs::create_directories(t.backup_);
         WriteFile(t.backup_ / "kept.jpg", PhotoBytes(7));
         fs::create_symlink(t.backup_ / "kept.jpg", t.photosDir_ / "link.jpg");
         return std::vector<std::string>{t.photos_[0], (t.photosDir_ / "link.jpg").string()};
       },
       {.refused = true}},
      {"a link to a folder inside the backup folder", false,
       [](SaveSelectionTest& t) {
         fs::create_directories(t.backup_ / "sub");
         WriteFile(t.backup_ / "sub" / "kept.jpg", PhotoBytes(7));
         fs::create_directory_symlink(t.backup_ / "sub", t.photosDir_ / "folder link");
         return std::vector<std::string>{(t.photosDir_ / "folder link" / "kept.jpg").string()};
       },
       {.refused = true}},
      {"the backup folder through \"..\" and a link on the way", false,
       [](SaveSelectionTest& t) {
         fs::create_directories(t.backup_);
         WriteFile(t.backup_ / "kept.jpg", PhotoBytes(7));
         fs::create_directory_symlink(t.temp_.path(), t.photosDir_ / "up");
         return std::vector<std::string>{(t.photosDir_ / "up" / "photos" / ".." / "Sauvegarde Ordalis" / "kept.jpg").string()};
       },
       {.refused = true}},
      {"the backup folder seen through a second mount", true,
       [](SaveSelectionTest& t) {
         fs::create_directories(t.backup_);
         WriteFile(t.backup_ / "kept.jpg", PhotoBytes(7));
         t.Mount(t.temp_.path() / "second", nullptr, nullptr, MS_BIND, t.backup_.c_str());
         return std::vector<std::string>{(t.temp_.path() / "second" / "kept.jpg").string()};
       },
       {.refused = true}},
      {"a mount point inside the backup folder", true,
       [](SaveSelectionTest& t) {
         t.Mount(t.backup_ / "mounted", "tmpfs", "size=1m");
         WriteFile(t.backup_ / "mounted" / "other disk.jpg", "on another disk");
         return t.photos_;
       },
       {.copied = 3, .removal = Cause::kMountPoint, .notRemoved = {"mounted"}}},
      {"a second mount of a folder of the same disk inside the backup folder", true,
       [](SaveSelectionTest& t) {
         fs::create_directories(t.backup_);
         t.Mount(t.backup_ / "bound", nullptr, nullptr, MS_BIND, t.outside_.c_str());
         return t.photos_;
       },
       {.copied = 3, .removal = Cause::kMountPoint, .notRemoved = {"bound"}}},
      {"a read-only leftover", false,
       [](SaveSelectionTest& t) {
         fs::create_directories(t.backup_);
         WriteFile(t.backup_ / "locked.jpg", "old");
         test::MakeReadOnly(t.backup_ / "locked.jpg");
         return t.photos_;
       },
       {.copied = 3, .removal = Cause::kReadOnlyFile, .notRemoved = {"locked.jpg"}}},
      {"a hidden leftover", false,
       [](SaveSelectionTest& t) {
         fs::create_directories(t.backup_);
         WriteFile(t.backup_ / ".hidden", "old");
         WriteFile(t.backup_ / "old.jpg", "old");
         return t.photos_;
       },
       {.copied = 3, .removal = Cause::kHiddenEntries, .notRemoved = {".hidden"}}},
      {"no space left on the disk", true,
       [](SaveSelectionTest& t) {
         t.Mount(t.temp_.path() / "small", "tmpfs", "size=64k");
         t.backup_ = t.temp_.path() / "small" / "Sauvegarde Ordalis";
         std::vector<std::string> photos;
         // The disk fills in the middle of a photo, which the system's copy
         // reports as an input or output error, then before the next ones.
         for (int i = 0; i < 6; ++i) {
           photos.push_back((t.photosDir_ / ("big" + std::to_string(i) + ".jpg")).string());
           WriteFile(photos.back(), PhotoBytes(i, 21'000));
         }
         return photos;
       },
       {.copied = -1, .copyCauses = {Cause::kNoSpace}}},
      {"a photo gone since the sort", false,
       [](SaveSelectionTest& t) {
         fs::remove(t.photos_[1]);
         return t.photos_;
       },
       {.copied = 2, .copyCauses = {Cause::kVanished}}},
      {"a plain file bearing the backup folder's name", false,
       [](SaveSelectionTest& t) {
         WriteFile(t.backup_, "not a folder");
         return t.photos_;
       },
       {.copied = 0, .copyCauses = {Cause::kNameTaken}, .folder = Cause::kNameTaken}},
      {"a program folder on a read-only disk", true,
       [](SaveSelectionTest& t) {
         t.Mount(t.temp_.path() / "program", "tmpfs", "size=1m", MS_RDONLY);
         t.backup_ = t.temp_.path() / "program" / "Sauvegarde Ordalis";
         return t.photos_;
       },
       {.copied = 0, .copyCauses = {Cause::kReadOnlyDisk}, .folder = Cause::kReadOnlyDisk}},
      {"a program folder this user may not write", false,
       [](SaveSelectionTest& t) {
         if (!test::PermissionsBind(t.temp_.path() / "probe")) return std::vector<std::string>{};
         fs::create_directories(t.temp_.path() / "program");
         fs::permissions(t.temp_.path() / "program", fs::perms::owner_read | fs::perms::owner_exec);
         t.backup_ = t.temp_.path() / "program" / "Sauvegarde Ordalis";
         return t.photos_;
       },
       {.copied = 0, .copyCauses = {Cause::kPermission}, .folder = Cause::kPermission}},
  };

  const fs::path firstBackup = backup_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.mounts && !CannotMount().empty()) {
      std::printf("skipped \"%s\": %s\n", c.what, CannotMount().c_str());
      continue;
    }
    backup_ = firstBackup;
    const std::vector<std::string> photos = c.prepare(*this);
    if (photos.empty()) {
      std::printf("skipped \"%s\": running with privileges that pass over write permissions\n", c.what);
      continue;
    }
    std::vector<fs::path> leftOut = {backup_};
    for (const fs::path& mount : mounts_) leftOut.push_back(mount);
    const World before = Snapshot(temp_.path(), leftOut);
    const World backupBefore = Snapshot(backup_.parent_path(), {});

    const std::optional<SaveReport> report = Run(photos);

    EXPECT_EQ(Snapshot(temp_.path(), leftOut), before);
    EXPECT_EQ(ReadFile(outside_ / "precious.jpg"), "not to be touched");
    if (c.expected.refused) {
      EXPECT_FALSE(report.has_value()) << "the save must be refused";
      EXPECT_EQ(Snapshot(backup_.parent_path(), {}), backupBefore) << "the backup folder must not change";
    } else if (report) {
      EXPECT_EQ(report->folderCause, c.expected.folder);
      EXPECT_EQ(report->removalCause, c.expected.removal);
      std::vector<std::string> notRemoved;
      for (const std::string& entry : report->notRemoved) notRemoved.push_back(fs::path(entry).filename().string());
      EXPECT_EQ(notRemoved, c.expected.notRemoved);
      EXPECT_EQ(report->CopyCauses(), c.expected.copyCauses);
      if (c.expected.copied >= 0) {
        EXPECT_EQ(report->copied, c.expected.copied);
      } else {
        EXPECT_GT(report->copied, 0);
        EXPECT_GT(report->notCopied.size(), 0U);
      }
      EXPECT_EQ(report->copied + static_cast<int>(report->notCopied.size()), static_cast<int>(photos.size()));
      // Every copy counted is whole, and no photo left out has a file of its name.
      int whole = 0;
      for (const std::string& photo : photos) {
        const fs::path copy = backup_ / fs::path(photo).filename();
        if (!fs::exists(copy)) continue;
        EXPECT_EQ(ReadFile(copy), ReadFile(photo)) << copy;
        ++whole;
      }
      EXPECT_EQ(whole, report->copied);
    } else {
      ADD_FAILURE() << "the save was refused";
    }
    if (c.expected.removal == Cause::kMountPoint) {
      for (const fs::path& mount : mounts_) {
        for (const std::string& name : Names(mount)) EXPECT_TRUE(fs::exists(mount / name)) << name;
      }
      if (fs::exists(backup_ / "mounted")) {
        EXPECT_EQ(ReadFile(backup_ / "mounted" / "other disk.jpg"), "on another disk");
      }
    }

    TearDown();
    mounts_.clear();
    std::error_code ignored;
    for (const fs::path& folder : {firstBackup, temp_.path() / "program"}) {
      if (fs::exists(folder, ignored)) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(firstBackup, ignored);
    fs::remove_all(temp_.path() / "program", ignored);
    fs::remove_all(temp_.path() / "small", ignored);
    fs::remove_all(temp_.path() / "second", ignored);
    fs::remove(photosDir_ / "link.jpg", ignored);
    fs::remove(photosDir_ / "folder link", ignored);
    fs::remove(photosDir_ / "up", ignored);
    for (int i = 0; i < 3; ++i) WriteFile(photos_[static_cast<std::size_t>(i)], PhotoBytes(i));
  }
}

TEST_F(SaveSelectionTest, ACopyCutShortIsRemovedAndReported) {
  SaveSteps steps;
  steps.copy = [](const fs::path& from, const fs::path& to, std::error_code& error) {
    if (from.filename() != "p1.jpg") return fs::copy_file(from, to, error);
    WriteFile(to, ReadFile(from).substr(0, 100));
    return true;  // as a copy that believed itself done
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

TEST_F(SaveSelectionTest, TheFlushComesAfterTheLastCopyAndItsFailureIsReported) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failing flush" : "a flush that works");
    std::set<std::string> atFlush;
    int flushes = 0;
    SaveSteps steps;
    SaveProgress progress;
    steps.flush = [&](const std::string& folder) {
      ++flushes;
      EXPECT_TRUE(progress.flushing);
      EXPECT_EQ(progress.handled, 3);
      atFlush = Names(folder);
      return fails ? std::make_error_code(std::errc::io_error) : std::error_code();
    };
    const SaveReport report = SaveSelection(photos_, backup_.string(), steps, progress);
    EXPECT_EQ(flushes, 1);
    EXPECT_EQ(atFlush, (std::set<std::string>{"p0.jpg", "p1.jpg", "p2.jpg"}));
    EXPECT_EQ(report.flushCause, fails ? Cause::kDiskError : Cause::kNone);
    EXPECT_EQ(report.Complete(), !fails);
  }
  EXPECT_FALSE(FlushFileSystem(backup_.string())) << "the system's flush of a real folder";
  EXPECT_TRUE(FlushFileSystem((temp_.path() / "missing").string()));
}

TEST_F(SaveSelectionTest, AStopIsHeededBeforeTheNextCopyAndNothingIsFlushed) {
  SaveProgress progress;
  SaveSteps steps;
  bool flushed = false;
  steps.copy = [&](const fs::path& from, const fs::path& to, std::error_code& error) {
    progress.stop = true;  // asked during the first copy
    return fs::copy_file(from, to, error);
  };
  steps.flush = [&](const std::string&) {
    flushed = true;
    return std::error_code();
  };
  const SaveReport report = SaveSelection(photos_, backup_.string(), steps, progress);
  EXPECT_TRUE(report.stopped);
  EXPECT_FALSE(flushed);
  EXPECT_EQ(Names(backup_), std::set<std::string>{"p0.jpg"});
}

}  // namespace
}  // namespace ordalis
