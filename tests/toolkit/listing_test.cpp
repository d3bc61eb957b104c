// The folder listing that the window's file list and ordalis-exif share: which
// files, in which order, under which bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/file_helpers.h"
#include "support/temp_folder.h"
#include "toolkit/file_listing.h"

namespace ordalis {
namespace {

using test::TempFolder;
using test::WriteFile;

struct WildcardCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(Wildcard, MatchesStarsAndQuestionMarksIgnoringAsciiCase) {
  for (const WildcardCase& c : std::vector<WildcardCase>{
           {"*.jpg", "photo.jpg", true},
           {"*.jpg", "PHOTO.JPG", true},
           {"*.JPG", "photo.Jpg", true},
           {"*.jpg", "photo.jpeg", false},
           {"*.jpg", "photo.jpg.txt", false},
           {"*.jpg", ".jpg", true},
           {"*.jpg", "caf\xE9.jpg", true},  // not UTF-8: bytes all the same
           {"?.jpg", "a.jpg", true},
           {"?.jpg", "ab.jpg", false},
           {"a*b*c", "aXbYbZc", true},
           {"a*b*c", "aXbYbZ", false},
           {"*", "", true},
           {"", "a", false},
           {"[a].jpg", "a.jpg", false},  // brackets are plain characters
           // Names are bytes: letter case is folded for ASCII letters only.
           {"\xC3\x89*.jpg", "\xC3\xA9t\xC3\xA9.JPG", false},
           // Many stars against a long near-miss: must answer, not explode.
           {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
       }) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

// Only A to Z are folded, to a to z: the characters just outside them ("@" and
// "[", "`" and "{") are compared as they are.
TEST(Wildcard, LetterCaseIsFoldedFromAToZAndNoFurther) {
  for (const WildcardCase& c : std::vector<WildcardCase>{
           {"a.jpg", "A.JPG", true},
           {"z.jpg", "Z.JPG", true},
           {"Z.jpg", "z.jpg", true},
           {"@.jpg", "`.jpg", false},
           {"`.jpg", "@.jpg", false},
           {"[.jpg", "{.jpg", false},
           {"{.jpg", "[.jpg", false},
           {"?.JPG", "@.jpg", true},
       }) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(Wildcard, SplitsPatternListsAndDropsEmptyOnes) {
  using Parts = std::vector<std::string_view>;
  EXPECT_EQ(SplitPatterns(kPhotoPatterns), Parts{"*.jpg"});
  EXPECT_EQ(SplitPatterns(" *.jpg ; *.png;;"), (Parts{"*.jpg", "*.png"}));
  EXPECT_TRUE(SplitPatterns(";").empty());
}

TEST(Listing, RegularVisibleFilesNamedJpgInAnyCaseByteForByte) {
  TempFolder folder;
  const auto& dir = folder.path();
  for (const char* name : {"b.jpg", "A.jpg", "a.jpg", "B.JPG", "_x.jpg", "a10.jpg", "a2.jpg", "notes.txt",
                           "c.jpeg", ".hidden.jpg", ".JPG", "caf\xE9.jpg", "new\nline.jpg"}) {
    WriteFile(dir / name, "x");
  }
  std::filesystem::create_directory(dir / "folder.jpg");
  std::filesystem::create_symlink(dir / "a.jpg", dir / "link.jpg");
  std::filesystem::create_symlink(dir / "gone", dir / "broken.jpg");
  std::filesystem::create_symlink(dir / "folder.jpg", dir / "folderlink.jpg");
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);

  const auto names = ListFiles(dir.string(), kPhotoPatterns);
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"_x.jpg", "A.jpg", "a.jpg", "a10.jpg", "a2.jpg", "B.JPG", "b.jpg",
                                              "caf\xE9.jpg", "link.jpg", "new\nline.jpg"}));
}

// Names in order with A to Z read as a to z and every other byte by its value:
// digits, "@", "[", "_" and "`" (all below "a"), the letters, then "{"; a name
// equal but for case comes capitals first, and a name before any longer name it
// begins.
TEST(Listing, OrdersNamesByBytesWithLetterCaseFoldedFromAToZ) {
  const std::vector<std::string> ordered = {
      "0.jpg", "9.jpg", "@.jpg", "[.jpg", "_.jpg", "_x.jpg", "`.jpg", "A.jpg", "a.jpg", "a.jpg.jpg",
      "a0.jpg", "a10.jpg", "a2.jpg", "a_.jpg", "ab.jpg", "B.JPG", "Z.jpg", "z.jpg", "{.jpg"};
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_TRUE(FileNameLess(ordered[i], ordered[i + 1])) << ordered[i] << " before " << ordered[i + 1];
    EXPECT_FALSE(FileNameLess(ordered[i + 1], ordered[i])) << ordered[i + 1] << " after " << ordered[i];
  }
  EXPECT_FALSE(FileNameLess("a.jpg", "a.jpg"));

  TempFolder folder;
  for (auto name = ordered.rbegin(); name != ordered.rend(); ++name) WriteFile(folder.path() / *name, "x");
  EXPECT_EQ(ListFiles(folder.path().string(), kPhotoPatterns), ordered);
}

TEST(Listing, AFolderThatCannotBeListedGivesNone) {
  TempFolder folder;
  WriteFile(folder.path() / "a.jpg", "x");
  EXPECT_FALSE(ListFiles((folder.path() / "missing").string(), kPhotoPatterns));
  EXPECT_FALSE(ListFiles((folder.path() / "a.jpg").string(), kPhotoPatterns));
  EXPECT_EQ(ListFiles(folder.path().string(), ";*.png"), std::vector<std::string>{});
}

}  // namespace
}  // namespace ordalis
