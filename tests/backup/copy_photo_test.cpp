// CopyPhoto in real temporary folders: a faithful copy under the photo's own
// name, and a plain answer, with nothing damaged, whenever it cannot copy.
#include "backup/copy_photo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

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

class CopyPhotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    fs::create_directories(photos_);
    fs::create_directories(backup_);
    WriteFile(photos_ / "IMG 0001.jpg", photo_);
  }
  std::string Copy(const fs::path& source) const { return CopyPhoto(source.string(), backup_.string()); }

  TempFolder temp_;
  const fs::path photos_ = temp_.path() / "photos";
  const fs::path backup_ = temp_.path() / "Sauvegarde Ordalis";
  const std::string photo_ = PhotoBytes(1);
};

TEST_F(CopyPhotoTest, CopiesTheBytesUnderThePhotosOwnName) {
  EXPECT_EQ(Copy(photos_ / "IMG 0001.jpg"), kCopyOk);

  EXPECT_EQ(Names(backup_), (std::set<std::string>{"IMG 0001.jpg"}));
  EXPECT_EQ(ReadFile(backup_ / "IMG 0001.jpg"), photo_);
  EXPECT_EQ(ReadFile(photos_ / "IMG 0001.jpg"), photo_);
  EXPECT_EQ(CopyPhoto((photos_ / "IMG 0001.jpg").string(), backup_.string() + "/"), kCopyOk)
      << "a folder path ending in a separator";
}

// Otherwise the next save could not clear the backup folder of it.
TEST_F(CopyPhotoTest, TheCopyOfAReadOnlyPhotoStaysWritableByItsOwner) {
  fs::permissions(photos_ / "IMG 0001.jpg", fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_EQ(Copy(photos_ / "IMG 0001.jpg"), kCopyOk);
  EXPECT_NE(fs::status(backup_ / "IMG 0001.jpg").permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(fs::status(photos_ / "IMG 0001.jpg").permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(CopyPhotoTest, ReplacesAFileOfTheSameNameWholly) {
  WriteFile(backup_ / "IMG 0001.jpg", PhotoBytes(2) + PhotoBytes(3));
  WriteFile(backup_ / "other.jpg", "other");

  EXPECT_EQ(Copy(photos_ / "IMG 0001.jpg"), kCopyOk);

  EXPECT_EQ(ReadFile(backup_ / "IMG 0001.jpg"), photo_);
  EXPECT_EQ(Names(backup_), (std::set<std::string>{"IMG 0001.jpg", "other.jpg"}));
}

TEST_F(CopyPhotoTest, NeverWritesThroughALinkBearingThePhotosName) {
  WriteFile(temp_.path() / "precious.jpg", "precious");
  fs::create_symlink(temp_.path() / "precious.jpg", backup_ / "IMG 0001.jpg");

  EXPECT_EQ(Copy(photos_ / "IMG 0001.jpg"), kCopyOk);

  EXPECT_EQ(ReadFile(temp_.path() / "precious.jpg"), "precious");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup_ / "IMG 0001.jpg")));
  EXPECT_EQ(ReadFile(backup_ / "IMG 0001.jpg"), photo_);
}

TEST_F(CopyPhotoTest, ALinkToAPhotoIsCopiedAsThePhoto) {
  fs::create_symlink(photos_ / "IMG 0001.jpg", photos_ / "link.jpg");

  EXPECT_EQ(Copy(photos_ / "link.jpg"), kCopyOk);

  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(backup_ / "link.jpg")));
  EXPECT_EQ(ReadFile(backup_ / "link.jpg"), photo_);
}

TEST_F(CopyPhotoTest, APhotoAlreadyInTheFolderStaysWhole) {
  WriteFile(backup_ / "IMG 0002.jpg", photo_);

  EXPECT_EQ(Copy(backup_ / "IMG 0002.jpg"), kCopyOk);

  EXPECT_EQ(ReadFile(backup_ / "IMG 0002.jpg"), photo_);
  EXPECT_EQ(Names(backup_), (std::set<std::string>{"IMG 0002.jpg"}));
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
    EXPECT_EQ(CopyPhoto(source, backup_.string()), kCopyNoFile) << "source \"" << source << '"';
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
    EXPECT_EQ(CopyPhoto((photos_ / "IMG 0001.jpg").string(), folder), kCopyFailed) << "folder \"" << folder << '"';
  }
  EXPECT_FALSE(fs::exists(temp_.path() / "missing")) << "the missing folder must not be made";
  EXPECT_EQ(ReadFile(temp_.path() / "a file"), "a file");
  EXPECT_EQ(ReadFile(photos_ / "IMG 0001.jpg"), photo_);
}

TEST_F(CopyPhotoTest, AFolderBearingThePhotosNameIsLeftAsItWas) {
  fs::create_directory(backup_ / "IMG 0001.jpg");
  WriteFile(backup_ / "IMG 0001.jpg" / "inside.jpg", "inside");

  EXPECT_EQ(Copy(photos_ / "IMG 0001.jpg"), kCopyFailed);

  EXPECT_EQ(Names(backup_), (std::set<std::string>{"IMG 0001.jpg"}));
  EXPECT_EQ(ReadFile(backup_ / "IMG 0001.jpg" / "inside.jpg"), "inside");
}

TEST_F(CopyPhotoTest, AFolderThatRefusesWritingIsAnError) {
  if (!test::PermissionsBind(temp_.path() / "probe")) {
    GTEST_SKIP() << "running with privileges that pass over write permissions";
  }
  WriteFile(backup_ / "IMG 0001.jpg", "older copy");
  fs::permissions(backup_, fs::perms::owner_read | fs::perms::owner_exec);

  EXPECT_EQ(Copy(photos_ / "IMG 0001.jpg"), kCopyFailed);

  fs::permissions(backup_, fs::perms::owner_all);
  EXPECT_EQ(Names(backup_), (std::set<std::string>{"IMG 0001.jpg"}));
  EXPECT_EQ(ReadFile(backup_ / "IMG 0001.jpg"), "older copy");
}

}  // namespace
}  // namespace ordalis
