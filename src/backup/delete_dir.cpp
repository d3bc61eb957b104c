#include "backup/delete_dir.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace ordalis {
namespace {

namespace fs = std::filesystem;

bool IsHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// Checked by the bits rather than by a failed unlink, so that the file is kept
// even for a user, such as root, whom the system would let delete it.
bool IsReadOnly(const fs::file_status& status) {
  return status.type() != fs::file_type::symlink &&
         (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// path names an existing folder, not a link; false at the first failure.
bool RemoveTree(std::string path) {
  if (path.back() != '/') path += '/';

  std::error_code error;
  std::vector<std::string> listing;
  for (fs::directory_iterator entry(path, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (!IsHidden(name)) listing.push_back(std::move(name));
  }
  if (error) return false;

  for (const std::string& name : listing) {
    const std::string entryPath = path + name;
    const fs::file_status status = fs::symlink_status(entryPath, error);
    if (error) return false;
    if (status.type() == fs::file_type::directory) {
      if (!RemoveTree(entryPath)) return false;
    } else {
      if (IsReadOnly(status)) return false;
      fs::remove(entryPath, error);
      if (error) return false;
    }
  }

  fs::remove(path, error);
  return !error;
}

}  // namespace

bool DeleteDir(std::string path) {
  try {
    if (path.empty()) return false;
    // A trailing separator would make the system look through a link; the path
    // itself is what must be judged.
    std::string bare = path;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    if (!fs::path(bare).lexically_normal().has_relative_path()) return false;

    std::error_code error;
    const fs::file_status status = fs::symlink_status(bare, error);
    if (error) return false;
    if (status.type() == fs::file_type::symlink) {
      fs::remove(bare, error);
      return !error;
    }
    if (status.type() != fs::file_type::directory) return false;
    return RemoveTree(std::move(path));
  } catch (...) {
    return false;
  }
}

}  // namespace ordalis
