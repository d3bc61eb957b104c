// The files of one folder as the window's file list shows them and ordalis-exif
// reads them: the same files, in the same order, named by the file system's bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ordalis {

// The pattern of the window's file list: every photo of a folder.
inline constexpr std::string_view kPhotoPatterns = ";*.jpg";

// The regular files of folder (links followed) whose names match one of the
// ";"-separated wildcard patterns, hidden ones (names beginning with ".") left
// out, ordered by FileNameLess. Names are kept byte for byte, valid UTF-8 or not.
// None when the folder cannot be listed.
std::optional<std::vector<std::string>> ListFiles(const std::string& folder, std::string_view patterns);

// One folder's entries in one pass, each one's kind from the listing itself (a
// link asked where it leads): its subfolders and its regular files, hidden ones
// (names beginning with ".") left out, byte for byte, in the listing's order.
struct FolderEntries {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};
// None when the folder cannot be listed.
std::optional<FolderEntries> ListFolder(const std::string& folder);

// The names that match one of the ";"-separated wildcard patterns, ordered by FileNameLess.
std::vector<std::string> MatchingFiles(std::vector<std::string> names, std::string_view patterns);

// Names ordered with ASCII letter case ignored; names equal that way fall back
// to their bytes, so the order never depends on the locale.
bool FileNameLess(std::string_view a, std::string_view b);

// "*" and "?" wildcards over bytes, ASCII letter case ignored; every other byte is literal.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// The non-empty patterns of a ";"-separated list, blanks around each removed.
std::vector<std::string_view> SplitPatterns(std::string_view patterns);

}  // namespace ordalis
