#include "backup/delete_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "backup/paths.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;

bool IsHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// Which mount a folder belongs to. A second mount of the same device (a bind
// mount) shares the device number, so the mount's own number is compared too
// where the system gives it.
struct Mount {
  dev_t device = 0;
  std::uint64_t id = 0;
  bool hasId = false;

  bool operator==(const Mount& other) const {
    return device == other.device && (!hasId || !other.hasId || id == other.id);
  }
};

bool MountOf(const std::string& path, Mount& mount) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) != 0) return false;
  mount.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  mount.hasId = (info.stx_mask & STATX_MNT_ID) != 0;
  mount.id = info.stx_mnt_id;
  return true;
}

// Checked by the bits rather than by a failed unlink, so that the file is kept
// even for a user, such as root, whom the system would let delete it.
bool IsReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

bool Fail(Cause& why, Cause cause) {
  why = cause;
  return false;
}

// path names an existing folder of the mount given, not a link; false at the
// first failure.
bool RemoveTree(std::string path, const Mount& mount, Cause& why) {
  if (path.back() != '/') path += '/';

  std::error_code error;
  std::vector<std::string> listing;
  for (fs::directory_iterator entry(path, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (!IsHidden(name)) listing.push_back(std::move(name));
  }
  if (error) return Fail(why, CauseOf(error));

  for (const std::string& name : listing) {
    const std::string entryPath = path + name;
    struct stat info {};
    if (::lstat(entryPath.c_str(), &info) != 0) return Fail(why, CauseOf(LastError()));
    if (S_ISDIR(info.st_mode)) {
      Mount inner;
      if (!MountOf(entryPath, inner)) return Fail(why, CauseOf(LastError()));
      if (!(inner == mount)) return Fail(why, Cause::kMountPoint);
      if (!RemoveTree(entryPath, mount, why)) return false;
    } else {
      if (!S_ISLNK(info.st_mode) && IsReadOnly(info)) return Fail(why, Cause::kReadOnlyFile);
      fs::remove(entryPath, error);
      if (error) return Fail(why, CauseOf(error));
    }
  }

  fs::remove(path, error);
  if (error == std::errc::directory_not_empty || error == std::errc::file_exists) {
    return Fail(why, Cause::kHiddenEntries);
  }
  if (error) return Fail(why, CauseOf(error));
  return true;
}

}  // namespace

bool DeleteDir(std::string path) {
  Cause ignored = Cause::kNone;
  return DeleteDir(std::move(path), ignored);
}

bool DeleteDir(std::string path, Cause& why) {
  why = Cause::kNone;
  try {
    if (path.empty()) return Fail(why, Cause::kOther);
    // A trailing separator would make the system look through a link; the path
    // itself is what must be judged.
    const std::string bare = WithoutTrailingSeparators(path);
    if (!fs::path(bare).lexically_normal().has_relative_path()) return Fail(why, Cause::kOther);

    std::error_code error;
    const fs::file_status status = fs::symlink_status(bare, error);
    if (error) return Fail(why, CauseOf(error));
    if (status.type() == fs::file_type::symlink) {
      fs::remove(bare, error);
      return error ? Fail(why, CauseOf(error)) : true;
    }
    if (status.type() != fs::file_type::directory) return Fail(why, Cause::kNameTaken);
    Mount mount;
    if (!MountOf(bare, mount)) return Fail(why, CauseOf(LastError()));
    return RemoveTree(std::move(path), mount, why);
  } catch (...) {
    return Fail(why, Cause::kOther);
  }
}

}  // namespace ordalis
