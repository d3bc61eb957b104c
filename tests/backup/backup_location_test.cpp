// Where the backup folder lies: beside a copy run from its own folder, in the
// pictures folder for an installed program or a program folder it cannot write.
#include "backup/backup_location.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/mounts.h"
#include "support/file_helpers.h"
#include "support/temp_folder.h"

namespace ordalis {
namespace {

using test::TempFolder;
using test::WriteFile;
namespace fs = std::filesystem;

// Relative to the program's folder: from "prefix/bin" it leads to "prefix/share/applications".
constexpr char kDesktopEntry[] = "../share/applications/org.ordalis.Ordalis.desktop";

class BackupLocationTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running; with an empty path, Path() would give
  // names relative to the working directory.
  void SetUp() override { ASSERT_FALSE(temp_.path().empty()); }
  std::string Path(const char* relative) const { return (temp_.path() / relative).string(); }

  TempFolder temp_;
};

TEST_F(BackupLocationTest, BesideACopyRunFromItsOwnFolderElseInThePicturesFolder) {
  fs::create_directories(temp_.path() / "build" / "src" / "ui");
  const std::string pictures = Path("home/Images");

  EXPECT_EQ(BackupFolderFor(Path("build/src/ui"), false, pictures), Path("build/src/ui/Sauvegarde Ordalis"));
  EXPECT_EQ(BackupFolderFor(Path("build/src/ui"), true, pictures), Path("home/Images/Sauvegarde Ordalis"));
  // The trailing "/" on the pictures folder must not show in the result, as the paths are compared
  // as plain strings.
  EXPECT_EQ(BackupFolderFor(Path("gone"), false, pictures + "/"), Path("home/Images/Sauvegarde Ordalis"))
      << "a program folder that is not there cannot be written";
  EXPECT_FALSE(fs::exists(pictures)) << "choosing the place makes nothing";

  fs::create_directories(temp_.path() / "locked");
  fs::permissions(temp_.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // Permission bits do not stop a privileged user from writing, so the expectation is checked only
  // where they take effect.
  if (test::PermissionsBind(temp_.path() / "probe")) {
    EXPECT_EQ(BackupFolderFor(Path("locked"), false, pictures), Path("home/Images/Sauvegarde Ordalis"));
  } else {
    std::printf("unwritable program folder by permissions: skipped, running with privileges that pass over them\n");
  }
  fs::permissions(temp_.path() / "locked", fs::perms::owner_all);
}

TEST_F(BackupLocationTest, AProgramFolderOnAReadOnlyDiskIsPassedOverEvenByRoot) {
  if (!test::CannotMount().empty()) GTEST_SKIP() << test::CannotMount();
  const fs::path program = temp_.path() / "program";
  test::Mounts mounts;
  // A read-only mount refuses writes whatever the user's privileges, which the permission bits of
  // the test above cannot do. mounts is local, so it is destroyed before temp_, the fixture's
  // member.
  ASSERT_EQ(mounts.Mount(program, "tmpfs", "size=64k", MS_RDONLY), "");
  EXPECT_EQ(BackupFolderFor(program.string(), false, Path("Images")), Path("Images/Sauvegarde Ordalis"));
}

TEST_F(BackupLocationTest, AnInstalledProgramIsKnownByItsBinFolderOrItsDesktopEntry) {
  fs::create_directories(temp_.path() / "prefix" / "bin");
  fs::create_directories(temp_.path() / "prefix" / "share" / "applications");
  fs::create_directories(temp_.path() / "build" / "src" / "ui");
  fs::create_directories(temp_.path() / "unpacked" / "bin");
  fs::create_directory_symlink(temp_.path() / "prefix", temp_.path() / "alias");

  // The same call is made before and after the entry is written, so the entry alone accounts for
  // the change of answer.
  EXPECT_FALSE(IsInstalled(Path("prefix/bin"), "", kDesktopEntry)) << "no desktop entry yet";
  WriteFile(temp_.path() / "prefix" / "share" / "applications" / "org.ordalis.Ordalis.desktop", "[Desktop Entry]\n");
  EXPECT_TRUE(IsInstalled(Path("prefix/bin"), "", kDesktopEntry));
  EXPECT_TRUE(IsInstalled(Path("alias/bin"), "", kDesktopEntry));
  // Neither of these two folders has a desktop entry, and "nowhere/bin" is never made, so both
  // ways of knowing an installed program fail.
  EXPECT_FALSE(IsInstalled(Path("build/src/ui"), Path("nowhere/bin"), kDesktopEntry));
  EXPECT_FALSE(IsInstalled(Path("unpacked/bin"), Path("nowhere/bin"), kDesktopEntry));
  // No desktop entry exists under "unpacked", so the match with the second argument decides, and
  // its trailing "/" must not spoil it.
  EXPECT_TRUE(IsInstalled(Path("unpacked/bin"), Path("unpacked/bin/"), kDesktopEntry))
      << "the bin folder this build installs into";
  // The two paths differ as text, so they match only if the link is followed.
  EXPECT_TRUE(IsInstalled(Path("alias/bin"), Path("prefix/bin"), "")) << "the same folder through a link";
  // Equal text is not enough: "gone" is never made, and a folder that does not exist does not
  // count as installed.
  EXPECT_FALSE(IsInstalled(Path("gone"), Path("gone"), kDesktopEntry));
}

}  // namespace
}  // namespace ordalis
