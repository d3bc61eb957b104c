/*
 * Reads a folder's names and picks from them by wildcard. ListFiles and MatchingFiles both split
 * the pattern list once, keep a name that fits at least one pattern and sort with FileNameLess, so
 * either way gives the same order. ListFolder neither filters by pattern nor sorts, which leaves
 * its files ready for MatchingFiles. No state is kept between calls.
 */
#include "toolkit/file_listing.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ordalis {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::optional<std::vector<std::string>> ListFiles(const std::string& folder, std::string_view patterns) {
  const std::vector<std::string_view> wanted = SplitPatterns(patterns);
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  // A failure to open or to advance lands in error rather than being thrown; it ends the loop, and
  // the names read so far are then dropped, so a partial listing is never returned.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().native();
    if (name.starts_with('.')) continue;
    if (!std::any_of(wanted.begin(), wanted.end(), [&](std::string_view p) { return MatchesPattern(p, name); })) {
      continue;
    }
    // Asked last: a stat per matching name only.
    std::error_code statError;
    if (it->is_regular_file(statError)) names.push_back(std::move(name));
  }
  if (error) return std::nullopt;
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return FileNameLess(a, b); });
  return names;
}

std::optional<FolderEntries> ListFolder(const std::string& folder) {
  FolderEntries entries;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().native();
    if (name.starts_with('.')) continue;
    std::error_code typeError;
    // A kind that cannot be read counts as false in both tests: a broken link is left out and the
    // listing goes on, since typeError is separate from error.
    if (it->is_directory(typeError)) {
      entries.folders.push_back(std::move(name));
    } else if (it->is_regular_file(typeError)) {
      entries.files.push_back(std::move(name));
    }
  }
  if (error) return std::nullopt;
  return entries;
}

std::vector<std::string> MatchingFiles(std::vector<std::string> names, std::string_view patterns) {
  const std::vector<std::string_view> wanted = SplitPatterns(patterns);
  std::erase_if(names, [&](const std::string& name) {
    return std::none_of(wanted.begin(), wanted.end(), [&](std::string_view p) { return MatchesPattern(p, name); });
  });
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return FileNameLess(a, b); });
  return names;
}

bool FileNameLess(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII whether or not char is signed.
    const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
    const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y;
  }
  // Only names that differ in nothing but case get past this: "a" comes before "ab" by length, "A"
  // before "a" by bytes.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // Greedy walk with one backtrack point: linear in practice and never
  // exponential, whatever the number of stars.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starAt = std::string_view::npos;
  std::size_t resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      // The last star takes one more byte and the rest is tried again. With "*.jpg" on "a.b.jpg",
      // the "." at 1 fits but "b" is not "j", so resumeAt moves to 2, then 3, where ".jpg" fits to
      // the end.
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The parts are views into the caller's text, which must outlive them. A list of nothing but
// blanks and ";" gives no parts, and then no name matches.
std::vector<std::string_view> SplitPatterns(std::string_view patterns) {
  std::vector<std::string_view> result;
  while (true) {
    const std::size_t end = std::min(patterns.find(';'), patterns.size());
    std::string_view part = patterns.substr(0, end);
    while (!part.empty() && IsBlank(part.front())) part.remove_prefix(1);
    while (!part.empty() && IsBlank(part.back())) part.remove_suffix(1);
    if (!part.empty()) result.push_back(part);
    if (end == patterns.size()) break;
    patterns.remove_prefix(end + 1);
  }
  return result;
}

}  // namespace ordalis
