// DeleteDir in real temporary folders: what goes, what stays, and that nothing
// outside the folder opened is ever touched.
#include "backup/delete_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/fd.h"
#include "support/file_helpers.h"
#include "support/temp_folder.h"

namespace ordalis {
namespace {

using test::Names;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
namespace fs = std::filesystem;

// The names of a folder in the order the file system lists them, hidden ones
// left out; an unchanged folder lists its entries in the same order every time.
std::vector<std::string> ListingOrder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Hidden entries are skipped because the removal leaves them in place wherever they are
    // listed, so they would break the rule of gone before, kept after that the callers check.
    if (name.front() != '.') names.push_back(name);
  }
  return names;
}

// The path is looked at without following a link, so a dangling link still counts as present; a
// plain fs::exists on the path would report it missing.
bool Exists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

// Each test gets a fresh temporary folder holding the folder to empty and a neighbour file outside
// it. Tests fill backup_, call Empty(), then check both what is left inside and that the neighbour
// still reads the same.
class DeleteDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path, the paths below would be relative and the tests would create and delete
    // in the working directory, so the fatal assertion ends the setup first.
    ASSERT_FALSE(temp_.path().empty());
    // A file beside the folder to remove, which must outlive every removal.
    WriteFile(temp_.path() / "neighbour.jpg", "neighbour");
    fs::create_directory(backup_);
  }
  void ExpectNeighbourIntact() const { EXPECT_EQ(ReadFile(temp_.path() / "neighbour.jpg"), "neighbour"); }
  // The backup folder opened, and its content removed as the save removes it.
  Outcome<void> Empty(const std::atomic<bool>& stop = kGoOn) const {
    const Fd folder(::open(backup_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return LastFailure("open", backup_.string());
    // The descriptor stays open for the whole removal and is closed by the Fd on return; the
    // caller keeps its ownership.
    return DeleteDir(folder.get(), stop);
  }

  // Static so that it can serve as the default argument of Empty(), which a non-static member
  // cannot. Being const and false, it stands for a save that is never stopped.
  static inline const std::atomic<bool> kGoOn{false};

  TempFolder temp_;
  // Initialised from temp_, so it must stay declared after it: members are built in the order of
  // declaration.
  const fs::path backup_ = temp_.path() / "Sauvegarde Ordalis";
};

TEST_F(DeleteDirTest, RemovesNestedFoldersAndKeepsTheFolderItself) {
  fs::create_directories(backup_ / "a" / "b" / "c");
  fs::create_directories(backup_ / "empty");
  WriteFile(backup_ / "photo 1.jpg", "1");
  WriteFile(backup_ / "a" / "photo 2.jpg", "2");
  WriteFile(backup_ / "a" / "b" / "c" / "photo 3.jpg", "3");

  EXPECT_TRUE(Empty());
  EXPECT_TRUE(Exists(backup_));
  EXPECT_TRUE(Names(backup_).empty());
  ExpectNeighbourIntact();
  EXPECT_TRUE(Empty()) << "an empty folder";
}

TEST_F(DeleteDirTest, StopsAtAReadOnlyFileWhoeverRunsIt) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}) WriteFile(backup_ / name, name);
  fs::create_directory(backup_ / "sub");
  WriteFile(backup_ / "sub" / "inside.jpg", "inside");
  WriteFile(backup_ / "locked.jpg", "locked");
  test::MakeReadOnly(backup_ / "locked.jpg");
  // Taken once all entries exist and before the removal, since the entries that go can no longer
  // be listed afterwards.
  const std::vector<std::string> order = ListingOrder(backup_);

  EXPECT_FALSE(Empty());

  bool reached = false;
  for (const std::string& name : order) {
    // Turns true at the locked file and stays so. With the order b.jpg, sub, locked.jpg, a.jpg,
    // the first two must be gone and the last two must remain.
    reached = reached || name == "locked.jpg";
    EXPECT_EQ(Exists(backup_ / name), reached) << name << (reached ? " comes after" : " comes before")
                                               << " the read-only file";
  }
  EXPECT_EQ(ReadFile(backup_ / "locked.jpg"), "locked");
  // The listing order decides whether sub was reached. If it comes after the locked file it must
  // be untouched, not half emptied.
  if (Exists(backup_ / "sub")) {
    EXPECT_EQ(ReadFile(backup_ / "sub" / "inside.jpg"), "inside");
  }
  ExpectNeighbourIntact();
}

TEST_F(DeleteDirTest, AFailureDeepDownEndsTheRemovalAtEveryLevel) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) WriteFile(backup_ / name, name);
  fs::create_directories(backup_ / "sub" / "deeper");
  WriteFile(backup_ / "sub" / "deeper" / "locked.jpg", "locked");
  test::MakeReadOnly(backup_ / "sub" / "deeper" / "locked.jpg");
  const std::vector<std::string> order = ListingOrder(backup_);

  EXPECT_FALSE(Empty());

  EXPECT_EQ(ReadFile(backup_ / "sub" / "deeper" / "locked.jpg"), "locked");
  bool reached = false;
  for (const std::string& name : order) {
    // Set before the check, so sub itself must remain: it still holds the locked file two levels
    // down. Entries listed after it must remain too, which shows that the inner failure ended the
    // outer loop as well.
    reached = reached || name == "sub";
    EXPECT_EQ(Exists(backup_ / name), reached) << name;
  }
}

TEST_F(DeleteDirTest, HiddenEntriesStayAndSoDoesTheirFolder) {
  WriteFile(backup_ / ".hidden", "hidden");
  fs::create_directories(backup_ / ".cache" / "inner");
  // The file's own name is not hidden; it stays only because the removal does not go into a hidden
  // folder.
  WriteFile(backup_ / ".cache" / "inner" / "kept.jpg", "kept");
  WriteFile(backup_ / "photo.jpg", "photo");
  fs::create_directories(backup_ / "sub" / "subsub");
  WriteFile(backup_ / "sub" / "subsub" / "photo.jpg", "photo");

  EXPECT_TRUE(Empty()) << "the folder's own hidden entries are not in the way";

  EXPECT_EQ(Names(backup_), (std::set<std::string>{".cache", ".hidden"}));
  EXPECT_EQ(ReadFile(backup_ / ".hidden"), "hidden");
  EXPECT_EQ(ReadFile(backup_ / ".cache" / "inner" / "kept.jpg"), "kept");

  // A subfolder's hidden entries keep it, and fail the removal.
  fs::create_directory(backup_ / "sub");
  WriteFile(backup_ / "sub" / ".kept", "kept");
  const Outcome<void> emptied = Empty();
  ASSERT_FALSE(emptied);
  // Hidden entries at the top are harmless because the opened folder is not itself removed, but
  // sub has to be, and it cannot go while .kept is in it.
  EXPECT_EQ(emptied.Why().cause, Cause::kHiddenEntries);
  EXPECT_EQ(ReadFile(backup_ / "sub" / ".kept"), "kept");
}

TEST_F(DeleteDirTest, LinksInsideAreRemovedThemselvesNeverFollowed) {
  const fs::path elsewhere = temp_.path() / "elsewhere";
  fs::create_directories(elsewhere / "inner");
  WriteFile(elsewhere / "keep.jpg", "keep");
  WriteFile(elsewhere / "inner" / "deep.jpg", "deep");
  WriteFile(elsewhere / "locked.jpg", "locked");
  test::MakeReadOnly(elsewhere / "locked.jpg");
  fs::create_directory_symlink(elsewhere, backup_ / "folder link");
  fs::create_symlink(elsewhere / "keep.jpg", backup_ / "file link.jpg");
  // The target is read-only but the link is not the target: a read-only check that followed the
  // link would stop the removal here.
  fs::create_symlink(elsewhere / "locked.jpg", backup_ / "read-only target.jpg");
  fs::create_symlink(temp_.path() / "nowhere", backup_ / "dangling.jpg");

  EXPECT_TRUE(Empty());

  EXPECT_TRUE(Names(backup_).empty());
  EXPECT_EQ(Names(elsewhere), (std::set<std::string>{"inner", "keep.jpg", "locked.jpg"}));
  EXPECT_EQ(ReadFile(elsewhere / "keep.jpg"), "keep");
  EXPECT_EQ(ReadFile(elsewhere / "inner" / "deep.jpg"), "deep");
  ExpectNeighbourIntact();
}

// A stop is read before each entry: once set, nothing more goes, and that is no
// failure of the removal.
TEST_F(DeleteDirTest, AStopEndsTheRemovalBeforeItsNextEntryWithNoCause) {
  fs::create_directories(backup_ / "sub" / "deeper");
  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg", "sub/deeper/d.jpg"}) WriteFile(backup_ / name, name);
  // Set before the call, so the very first entry must already be spared.
  const std::atomic<bool> stop{true};

  const Outcome<void> emptied = Empty(stop);
  ASSERT_FALSE(emptied);
  // ECANCELED alone maps to kOther, so a stop has to carry kNone explicitly to avoid being told as
  // a system error.
  EXPECT_EQ(emptied.Why(), (Failure{Cause::kNone, ECANCELED}));

  for (const char* name : {"a.jpg", "b.jpg", "sub/c.jpg", "sub/deeper/d.jpg"}) {
    EXPECT_EQ(ReadFile(backup_ / name), name) << name;
  }
  EXPECT_TRUE(Empty()) << "a stop never set stops nothing";
  EXPECT_TRUE(Names(backup_).empty());
  ExpectNeighbourIntact();
}

TEST_F(DeleteDirTest, AFolderOfMoreEntriesThanASixteenBitCountHolds) {
  // 32,868 entries, just past 32,767, the largest signed sixteen-bit value.
  constexpr int kEntries = 32'768 + 100;
  // Each temporary stream creates an empty file and closes it at the end of the statement, so open
  // descriptors do not pile up. A failed creation is silent here, hence the count asserted next.
  for (int i = 0; i < kEntries; ++i) std::ofstream(backup_ / (std::to_string(i) + ".jpg"));
  ASSERT_EQ(Names(backup_).size(), static_cast<std::size_t>(kEntries));

  EXPECT_TRUE(Empty());
  EXPECT_TRUE(Names(backup_).empty());
}

TEST_F(DeleteDirTest, FoldersNestedToTheDeepestAllowedGoAndOneLevelMoreStops) {
  for (const int depth : {kMaxFolderDepth, kMaxFolderDepth + 1}) {
    SCOPED_TRACE(depth);
    fs::path deepest = backup_;
    // Adds one "d" per level, so a depth of 3 gives d/d/d below the backup folder, which itself is
    // not counted.
    for (int level = 0; level < depth; ++level) deepest /= "d";
    fs::create_directories(deepest);
    WriteFile(backup_ / "photo.jpg", "photo");

    const Outcome<void> deleted = Empty();
    EXPECT_EQ(static_cast<bool>(deleted), depth == kMaxFolderDepth);
    // The cause is read only on failure. The fate of photo.jpg is not checked in the too-deep
    // case, since it depends on whether it is listed before or after the folder.
    EXPECT_EQ(deleted ? Cause::kNone : deleted.Why().cause, depth == kMaxFolderDepth ? Cause::kNone : Cause::kOther);
    EXPECT_EQ(Exists(deepest), depth != kMaxFolderDepth);
    // The too-deep tree is still there after the second round, so the folder is cleared by other
    // means than the code under test.
    fs::remove_all(backup_);
    fs::create_directory(backup_);
  }
  ExpectNeighbourIntact();
}

// The removal works through the folder it opened: swapped for a link to another
// folder by its path meanwhile, it is still the folder opened that is emptied.
TEST_F(DeleteDirTest, AnOpenFolderMovedAndReplacedByALinkIsStillTheOneEmptied) {
  const fs::path elsewhere = temp_.path() / "elsewhere";
  const fs::path moved = temp_.path() / "moved";
  fs::create_directories(elsewhere);
  WriteFile(elsewhere / "photo.jpg", "the user's own");
  fs::create_directories(backup_ / "sub");
  WriteFile(backup_ / "photo.jpg", "old");
  WriteFile(backup_ / "sub" / "photo.jpg", "old");
  // Opened before the swap: the descriptor stays bound to the folder itself, whatever its path
  // names later.
  const int folder = ::open(backup_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  // The rename must come first, as a link cannot be created under a name still in use.
  fs::rename(backup_, moved);
  fs::create_directory_symlink(elsewhere, backup_);

  // Called directly because Empty() would open backup_ by its path again and follow the new link
  // into elsewhere.
  EXPECT_TRUE(DeleteDir(folder, kGoOn));
  ::close(folder);

  // The subfolder and its photo are gone too, so the levels below were also reached from the open
  // folder and not through the old path.
  EXPECT_TRUE(Names(moved).empty());
  EXPECT_EQ(Names(elsewhere), std::set<std::string>{"photo.jpg"});
  EXPECT_EQ(ReadFile(elsewhere / "photo.jpg"), "the user's own");
  ExpectNeighbourIntact();
}

}  // namespace
}  // namespace ordalis
