// Whether a selection fits on the disk once the old backup is gone: the
// judgement over its numbers, case by case, and the numbers as gathered from a
// real old backup, which count only what its removal will surely give back.
#include "backup/space_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/fd.h"
#include "backup/open_folder.h"
#include "support/file_helpers.h"
#include "support/temp_folder.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;
using test::WriteFile;

constexpr std::uint64_t kKiB = 1024;

TEST(SpaceCheckTest, EachPhotoRoundedUpToWholeBlocksMustFitInTheFreeSpaceAndWhatTheOldContentFrees) {
  const struct {
    const char* what;
    std::optional<Space> space;
    bool fits;
  } cases[] = {
      {"fits in the free space alone", Space{4 * kKiB, 1024 * kKiB, 100 * kKiB, 0, {40 * kKiB, 40 * kKiB}}, true},
      {"fits to the last byte", Space{4 * kKiB, 1024 * kKiB, 80 * kKiB, 0, {40 * kKiB, 40 * kKiB}}, true},
      {"fits only once the old content goes",
       Space{4 * kKiB, 1024 * kKiB, 20 * kKiB, 60 * kKiB, {40 * kKiB, 40 * kKiB}}, true},
      {"cannot fit even once the old content goes",
       Space{4 * kKiB, 1024 * kKiB, 20 * kKiB, 56 * kKiB, {40 * kKiB, 40 * kKiB}}, false},
      // 3 photos of 4097 bytes: 12 KiB and 3 bytes, but 24 KiB in blocks of 4 KiB.
      {"a byte past a block takes a whole block", Space{4 * kKiB, 1024 * kKiB, 20 * kKiB, 0, {4097, 4097, 4097}},
       false},
      {"the same photos in blocks of 1 KiB", Space{kKiB, 1024 * kKiB, 20 * kKiB, 0, {4097, 4097, 4097}}, true},
      {"an empty photo takes no block", Space{4 * kKiB, 1024 * kKiB, 0, 0, {0, 0}}, true},
      {"a photo that vanished takes nothing", Space{4 * kKiB, 1024 * kKiB, 40 * kKiB, 0, {40 * kKiB, std::nullopt}},
       true},
      {"a drive that does not say its size", Space{4 * kKiB, 0, 0, 0, {40 * kKiB}}, true},
      {"a drive whose numbers cannot be had", std::nullopt, true},
      {"sizes whose sum overflows", Space{4 * kKiB, 1024 * kKiB, 1024 * kKiB, 0, {UINT64_MAX - 10, UINT64_MAX - 10}},
       false},
      {"free space whose sum overflows", Space{4 * kKiB, UINT64_MAX, UINT64_MAX, UINT64_MAX, {40 * kKiB}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(Fits(c.space), c.fits) << c.what;
}

// The bytes a file gives back when removed, as the system counts them.
std::uint64_t Allocated(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
  return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

class SpaceForTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    fs::create_directories(backup_);
    fs::create_directories(outside_);
  }

  std::optional<Space> Gather(const std::vector<std::string>& photos = {}) {
    const Fd folder(::open(backup_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_TRUE(folder);
    return SpaceFor(folder.get(), photos, stop_);
  }

  std::atomic<bool> stop_{false};
  test::TempFolder temp_;
  const fs::path backup_ = temp_.path() / "Sauvegarde Ordalis";
  const fs::path outside_ = temp_.path() / "outside";
};

TEST_F(SpaceForTest, TheDrivesNumbersAndThePhotosSizesThroughTheirLinks) {
  WriteFile(outside_ / "a.jpg", std::string(10'000, 'a'));
  fs::create_symlink(outside_ / "a.jpg", outside_ / "link.jpg");
  const std::optional<Space> space =
      Gather({(outside_ / "a.jpg").string(), (outside_ / "link.jpg").string(), (outside_ / "gone.jpg").string(),
              outside_.string()});
  ASSERT_TRUE(space);
  EXPECT_GT(space->block, 0U);
  EXPECT_EQ(space->photos, (std::vector<std::optional<std::uint64_t>>{10'000, 10'000, std::nullopt, std::nullopt}))
      << "a link is sized as its photo; a photo gone, or a folder, as nothing";
  EXPECT_EQ(space->freed, 0U) << "an empty old backup frees nothing";
}

// A quit does not wait for the walk: the numbers are given up, and the
// removal, which reads the same stop, ends the save.
TEST_F(SpaceForTest, AStopEndsTheWalk) {
  WriteFile(backup_ / "old.jpg", "old");
  stop_ = true;
  EXPECT_FALSE(Gather({(outside_ / "a.jpg").string()}));
}

// Walked as the removal walks it: what it leaves (hidden entries, a file with
// another name elsewhere, what a link points to) frees nothing, and nothing
// after the entry where the removal stops is counted.
TEST_F(SpaceForTest, WhatTheOldContentFreesCountsOnlyWhatItsRemovalGivesBack) {
  WriteFile(backup_ / "old.jpg", std::string(50'000, 'o'));
  fs::create_directories(backup_ / "sub" / "deeper");
  WriteFile(backup_ / "sub" / "deeper" / "older.jpg", std::string(20'000, 'o'));
  WriteFile(backup_ / ".hidden", std::string(30'000, 'h'));
  WriteFile(outside_ / "kept.jpg", std::string(40'000, 'k'));
  fs::create_hard_link(outside_ / "kept.jpg", backup_ / "second name.jpg");
  WriteFile(outside_ / "pointed.jpg", std::string(40'000, 'p'));
  fs::create_symlink(outside_ / "pointed.jpg", backup_ / "link.jpg");
  fs::create_directory_symlink(outside_, backup_ / "folder link");
  const std::uint64_t expected = Allocated(backup_ / "old.jpg") + Allocated(backup_ / "sub" / "deeper" / "older.jpg") +
                                 Allocated(backup_ / "link.jpg") + Allocated(backup_ / "folder link");
  ASSERT_GT(expected, 70'000U);
  std::optional<Space> space = Gather();
  ASSERT_TRUE(space);
  EXPECT_EQ(space->freed, expected);

}

// Whether the entry first comes before the entry then in the folder's listing,
// the order the removal takes them in.
bool ListedBefore(const fs::path& folder, const std::string& first, const std::string& then) {
  const Fd open(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const auto names = Entries(open.get(), false);
  EXPECT_TRUE(names);
  if (!names) return false;
  for (const std::string& name : *names) {
    if (name == first) return true;
    if (name == then) return false;
  }
  return false;
}

// The removal stops at the first entry it may not remove, at every level: what
// came before it counts, what comes after it does not. Old photos are added
// until one is listed after the entry that stops it, wherever the file system
// puts them.
TEST_F(SpaceForTest, NothingAfterTheEntryWhereTheRemovalStopsCounts) {
  const struct {
    const char* what;
    const char* stop;  // the entry where the removal stops
    std::function<void(const fs::path&)> make;
    const char* removedFirst;  // removed before the removal stops there, or empty
  } cases[] = {
      {"a subfolder that keeps a hidden entry: its other entries go, and it stays", "sub",
       [](const fs::path& backup) {
         fs::create_directories(backup / "sub");
         WriteFile(backup / "sub" / "a.jpg", std::string(20'000, 'a'));
         WriteFile(backup / "sub" / ".keep", "hidden");
       },
       "sub/a.jpg"},
      {"a read-only file, which stays whoever runs the save", "locked.jpg",
       [](const fs::path& backup) {
         WriteFile(backup / "locked.jpg", std::string(20'000, 'l'));
         test::MakeReadOnly(backup / "locked.jpg");
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(backup_);
    fs::create_directories(backup_);
    c.make(backup_);
    std::vector<std::string> olds;
    for (int k = 0; k < 200 && (olds.empty() || !ListedBefore(backup_, c.stop, olds.back())); ++k) {
      olds.push_back("old" + std::to_string(k) + ".jpg");
      WriteFile(backup_ / olds.back(), std::string(10'000, 'o'));
    }
    ASSERT_TRUE(ListedBefore(backup_, c.stop, olds.back())) << "no old photo is listed after " << c.stop;
    std::uint64_t expected = *c.removedFirst != '\0' ? Allocated(backup_ / c.removedFirst) : 0;
    for (const std::string& old : olds) {
      if (ListedBefore(backup_, old, c.stop)) expected += Allocated(backup_ / old);
    }
    const std::optional<Space> space = Gather();
    ASSERT_TRUE(space);
    EXPECT_EQ(space->freed, expected);
    fs::permissions(backup_ / c.stop, fs::perms::owner_all, fs::perm_options::add);
  }
}

}  // namespace
}  // namespace ordalis
