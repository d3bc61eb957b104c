// CopyPhoto and the naming that follows it, in real temporary folders: a
// faithful copy under the photo's own name, or beside what bears it, and a
// failure with its cause, with nothing damaged, whenever it cannot copy.
#include "backup/copy_photo.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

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

// Bytes of a small forged JPEG: markers, NULs and every byte value, so that a
// copy through text or a truncating one shows.
std::string PhotoBytes(char seed) {
  std::string bytes = "\xFF\xD8\xFF\xE1";
  bytes += std::string("\x00\x10" "Exif\x00\x00II*\x00", 12);
  for (int i = 0; i < 70'000; ++i) bytes += static_cast<char>((i * 7 + seed) & 0xFF);
  return bytes + "\xFF\xD9";
}

// Every entry of a folder, one level deep: kind, and bytes or link target.
using World = std::map<std::string, std::string>;

World Snapshot(const fs::path& folder) {
  World world;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      world[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      world[name] = "folder";
    } else {
      world[name] = "file " + ReadFile(entry.path());
    }
  }
  return world;
}

const std::atomic<bool> kGoOn{false};

// One photo copied into the folder at a path as the save copies each: written,
// made durable, then named. The name given, or the failure.
Outcome<std::string> CopyInto(const std::string& source, const std::string& folder) {
  const Fd into(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!into) return LastFailure("open", folder);
  Outcome<WrittenCopy> copy = CopyPhoto(source, into.get(), {}, kGoOn);
  if (!copy) return copy.Why();
  if (const Outcome<void> synced = SyncCopies(into.get(), {copy->File()}); !synced) return synced.Why();
  return copy->Name({});
}

class CopyPhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    fs::create_directories(photos_);
    fs::create_directories(backup_);
    WriteFile(photos_ / "IMG 0001.jpg", photo_);
  }
  Outcome<std::string> Copy(const fs::path& source) const { return CopyInto(source.string(), backup_.string()); }

  TempFolder temp_;
  const fs::path photos_ = temp_.path() / "photos";
  const fs::path backup_ = temp_.path() / "Sauvegarde Ordalis";
  const std::string photo_ = PhotoBytes(1);
};

TEST_F(CopyPhotoTest, CopiesTheBytesUnderThePhotosOwnName) {
  EXPECT_TRUE(Copy(photos_ / "IMG 0001.jpg"));

  EXPECT_EQ(Names(backup_), (std::set<std::string>{"IMG 0001.jpg"}));
  EXPECT_EQ(ReadFile(backup_ / "IMG 0001.jpg"), photo_);
  EXPECT_EQ(ReadFile(photos_ / "IMG 0001.jpg"), photo_);
  EXPECT_TRUE(CopyInto((photos_ / "IMG 0001.jpg").string(), backup_.string() + "/"))
      << "a folder path ending in a separator";
}

// Otherwise the next save could not clear the backup folder of it.
TEST_F(CopyPhotoTest, TheCopyOfAReadOnlyPhotoStaysWritableByItsOwner) {
  fs::permissions(photos_ / "IMG 0001.jpg", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_TRUE(Copy(photos_ / "IMG 0001.jpg"));
  EXPECT_NE(fs::status(backup_ / "IMG 0001.jpg").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(fs::status(photos_ / "IMG 0001.jpg").permissions() & fs::perms::owner_write, fs::perms::none);
}

// Whatever already bears the photo's name stays as it was, and the copy is made
// beside it under the first free "name (k).ext".
TEST_F(CopyPhotoTest, NeverReplacesWhatBearsThePhotosNameAndCopiesBesideIt) {
  const struct {
    const char* what;
    std::function<void(const fs::path& backup)> prepare;
    std::string expected;  // the copy's name
  } cases[] = {
      {"a file", [](const fs::path& b) { WriteFile(b / "IMG 0001.jpg", "older copy"); }, "IMG 0001 (2).jpg"},
      {"a file and its first other name",
       [](const fs::path& b) {
         WriteFile(b / "IMG 0001.jpg", "older copy");
         WriteFile(b / "IMG 0001 (2).jpg", "older copy");
       },
       "IMG 0001 (3).jpg"},
      {"a link to a file elsewhere",
       [](const fs::path& b) { fs::create_symlink(b.parent_path() / "precious.jpg", b / "IMG 0001.jpg"); },
       "IMG 0001 (2).jpg"},
      {"a dangling link", [](const fs::path& b) { fs::create_symlink(b / "nowhere", b / "IMG 0001.jpg"); },
       "IMG 0001 (2).jpg"},
      {"a folder",
       [](const fs::path& b) {
         fs::create_directory(b / "IMG 0001.jpg");
         WriteFile(b / "IMG 0001.jpg" / "inside.jpg", "inside");
       },
       "IMG 0001 (2).jpg"},
  };
  WriteFile(temp_.path() / "precious.jpg", "precious");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(backup_);
    fs::create_directories(backup_);
    c.prepare(backup_);
    const World before = Snapshot(backup_);

    EXPECT_TRUE(Copy(photos_ / "IMG 0001.jpg"));

    World after = Snapshot(backup_);
    EXPECT_EQ(after[c.expected], "file " + photo_);
    after.erase(c.expected);
    EXPECT_EQ(after, before);
    EXPECT_EQ(ReadFile(temp_.path() / "precious.jpg"), "precious");
  }
}

TEST_F(CopyPhotoTest, OtherNamesKeepTheExtensionWhereThereIsOne) {
  const struct {
    const char* photo;
    const char* expected;
  } cases[] = {
      {"IMG_1.JPG", "IMG_1 (2).JPG"},
      {"archive.tar.jpg", "archive.tar (2).jpg"},
      {"no extension", "no extension (2)"},
      {".jpg", ".jpg (2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.photo);
    WriteFile(photos_ / c.photo, photo_);
    WriteFile(backup_ / c.photo, "older copy");
    EXPECT_TRUE(Copy(photos_ / c.photo));
    EXPECT_EQ(ReadFile(backup_ / c.expected), photo_);
    EXPECT_EQ(ReadFile(backup_ / c.photo), "older copy");
  }
}

// A thousand other names are tried, "(2)" to "(1000)", and no more: with all
// of them taken the copy fails and leaves nothing behind.
TEST_F(CopyPhotoTest, TheLastOtherNameTriedIsTheThousandth) {
  WriteFile(backup_ / "IMG 0001.jpg", "older copy");
  for (int k = 2; k < 1000; ++k) WriteFile(backup_ / ("IMG 0001 (" + std::to_string(k) + ").jpg"), "older copy");

  EXPECT_TRUE(Copy(photos_ / "IMG 0001.jpg"));
  EXPECT_EQ(ReadFile(backup_ / "IMG 0001 (1000).jpg"), photo_);

  WriteFile(backup_ / "IMG 0001 (1000).jpg", "older copy");
  const std::set<std::string> before = Names(backup_);
  EXPECT_FALSE(Copy(photos_ / "IMG 0001.jpg"));
  EXPECT_EQ(Names(backup_), before);
  EXPECT_FALSE(fs::exists(backup_ / "IMG 0001 (1001).jpg"));
}

// The copy is written under a temporary name first; a file that happens to
// bear one is never written over, the next name is taken.
TEST_F(CopyPhotoTest, ATemporaryNameAlreadyTakenIsPassedOver) {
  WriteFile(backup_ / "~ordalis-copy-0.part", "someone's");
  fs::create_symlink(temp_.path() / "elsewhere.jpg", backup_ / "~ordalis-copy-1.part");

  EXPECT_TRUE(Copy(photos_ / "IMG 0001.jpg"));

  EXPECT_EQ(ReadFile(backup_ / "IMG 0001.jpg"), photo_);
  EXPECT_EQ(ReadFile(backup_ / "~ordalis-copy-0.part"), "someone's");
  EXPECT_FALSE(fs::exists(temp_.path() / "elsewhere.jpg"));
  EXPECT_EQ(Names(backup_), (std::set<std::string>{"IMG 0001.jpg", "~ordalis-copy-0.part", "~ordalis-copy-1.part"}));
}

// A hundred temporary names are tried; past them the names are the cause, and
// none of the files bearing them is written over.
TEST_F(CopyPhotoTest, WhenEveryTemporaryNameIsTakenTheNamesAreTheCause) {
  for (int k = 0; k < 100; ++k) WriteFile(backup_ / ("~ordalis-copy-" + std::to_string(k) + ".part"), "someone's");
  const std::set<std::string> before = Names(backup_);
  const Fd folder(::open(backup_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);

  const Outcome<WrittenCopy> written = CopyPhoto((photos_ / "IMG 0001.jpg").string(), folder.get(), {}, kGoOn);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.Why().cause, Cause::kNameTaken);
  EXPECT_EQ(Names(backup_), before);
  for (const std::string& name : before) EXPECT_EQ(ReadFile(backup_ / name), "someone's") << name;

  EXPECT_TRUE(CopyPhoto((photos_ / "IMG 0001.jpg").string(), folder.get(), {}, kGoOn, 1))
      << "beginning one name further, the last tried is free";
}

TEST_F(CopyPhotoTest, ALinkToAPhotoIsCopiedAsThePhoto) {
  fs::create_symlink(photos_ / "IMG 0001.jpg", photos_ / "link.jpg");

  EXPECT_TRUE(Copy(photos_ / "link.jpg"));

  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup_ / "link.jpg")));
  EXPECT_EQ(ReadFile(backup_ / "link.jpg"), photo_);
}

TEST_F(CopyPhotoTest, APhotoAlreadyInTheFolderStaysWhole) {
  WriteFile(backup_ / "IMG 0002.jpg", photo_);

  EXPECT_TRUE(Copy(backup_ / "IMG 0002.jpg"));

  EXPECT_EQ(ReadFile(backup_ / "IMG 0002.jpg"), photo_);
  EXPECT_EQ(ReadFile(backup_ / "IMG 0002 (2).jpg"), photo_);
}

TEST_F(CopyPhotoTest, WhatIsNotAnExistingFileIsReportedAndNothingCopied) {
  fs::create_directory(photos_ / "folder.jpg");
  fs::create_symlink(photos_ / "gone.jpg", photos_ / "dangling.jpg");
  const std::string sources[] = {
      (photos_ / "missing.jpg").string(),
      (photos_ / "folder.jpg").string(),
      (photos_ / "dangling.jpg").string(),
      (photos_ / "IMG 0001.jpg").string() + "/",
      "",
  };
  for (const std::string& source : sources) {
    const Outcome<std::string> copied = CopyInto(source, backup_.string());
    ASSERT_FALSE(copied) << "source \"" << source << '"';
    EXPECT_EQ(copied.Why().cause, Cause::kVanished) << "source \"" << source << '"';
  }
  EXPECT_TRUE(Names(backup_).empty());
}

TEST_F(CopyPhotoTest, ACopyThatCannotBeMadeIsAnErrorNotASuccess) {
  WriteFile(temp_.path() / "a file", "a file");
  const std::string folders[] = {
      (temp_.path() / "missing").string(),
      (temp_.path() / "missing" / "deeper").string(),
      (temp_.path() / "a file").string(),
      "",
  };
  for (const std::string& folder : folders) {
    EXPECT_FALSE(CopyInto((photos_ / "IMG 0001.jpg").string(), folder)) << "folder \"" << folder << '"';
  }
  EXPECT_FALSE(fs::exists(temp_.path() / "missing")) << "the missing folder must not be made";
  EXPECT_EQ(ReadFile(temp_.path() / "a file"), "a file");
  EXPECT_EQ(ReadFile(photos_ / "IMG 0001.jpg"), photo_);
}

TEST_F(CopyPhotoTest, AFolderThatRefusesWritingIsAnError) {
  if (!test::PermissionsBind(temp_.path() / "probe")) {
    GTEST_SKIP() << "running with privileges that pass over write permissions";
  }
  WriteFile(backup_ / "IMG 0001.jpg", "older copy");
  fs::permissions(backup_, fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_FALSE(Copy(photos_ / "IMG 0001.jpg"));

  fs::permissions(backup_, fs::perms::owner_all);
  EXPECT_EQ(Names(backup_), (std::set<std::string>{"IMG 0001.jpg"}));
  EXPECT_EQ(ReadFile(backup_ / "IMG 0001.jpg"), "older copy");
}

// --- Why a copy was not named -----------------------------------------------------

// The system's error in naming a copy, as a failing drive gives it, and the
// cause the user reads: the copy is never left half-named.
struct NameFault {
  const char* what;
  int error;
  Cause cause;
};

class NameFaults : public CopyPhotoTest, public ::testing::WithParamInterface<NameFault> {};

TEST_P(NameFaults, AreToldWithTheirCauseAndLeaveNothingInTheFolder) {
  const NameFault& c = GetParam();
  const Fd folder(::open(backup_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  CopySteps steps;
  steps.name = [&](int, const std::string&, const std::string&) -> Outcome<void> { return SystemFailure(c.error); };
  Outcome<WrittenCopy> copy = CopyPhoto((photos_ / "IMG 0001.jpg").string(), folder.get(), steps, kGoOn);
  ASSERT_TRUE(copy);

  const Outcome<std::string> named = copy->Name(steps);

  ASSERT_FALSE(named);
  EXPECT_EQ(named.Why(), (Failure{c.cause, c.error}));
  EXPECT_TRUE(Names(backup_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Copy, NameFaults,
    ::testing::Values(NameFault{"ANameTheDriveCallsInvalid", EINVAL, Cause::kNameRefused},
                      NameFault{"ANameTooLong", ENAMETOOLONG, Cause::kNameRefused},
                      NameFault{"ANamingOnAFailingDisk", EIO, Cause::kDiskError}),
    [](const ::testing::TestParamInfo<NameFault>& info) { return std::string(info.param.what); });

// A missing file, told apart by what is missing: the folder itself, removed
// since it was opened, or only the copy within it.
TEST_F(CopyPhotoTest, AFolderRemovedSinceItWasOpenedIsToldFromACopyThatVanished) {
  const std::string photo = (photos_ / "IMG 0001.jpg").string();
  const Fd folder(::open(backup_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);

  Outcome<WrittenCopy> vanished = CopyPhoto(photo, folder.get(), {}, kGoOn);
  ASSERT_TRUE(vanished);
  fs::remove(backup_ / "~ordalis-copy-0.part");
  const Outcome<std::string> named = vanished->Name({});
  ASSERT_FALSE(named);
  EXPECT_EQ(named.Why(), (Failure{Cause::kVanished, ENOENT, "renameat2", (backup_ / "IMG 0001.jpg").string()}));

  Outcome<WrittenCopy> unnamed = CopyPhoto(photo, folder.get(), {}, kGoOn);
  ASSERT_TRUE(unnamed);
  fs::remove_all(backup_);
  const Outcome<std::string> gone = unnamed->Name({});
  ASSERT_FALSE(gone);
  // The folder's path, as the system gives it once the folder is removed.
  const std::string removed = backup_.string() + " (deleted)";
  EXPECT_EQ(gone.Why(), (Failure{Cause::kFolderGone, ENOENT, "renameat2", removed + "/IMG 0001.jpg"}));

  const Outcome<WrittenCopy> none = CopyPhoto(photo, folder.get(), {}, kGoOn);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.Why(), (Failure{Cause::kFolderGone, ENOENT, "openat", removed + "/~ordalis-copy-0.part"}));
}

}  // namespace
}  // namespace ordalis
