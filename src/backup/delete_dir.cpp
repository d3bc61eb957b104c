#include "backup/delete_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "backup/fd.h"
#include "backup/open_folder.h"
#include "backup/paths.h"

namespace ordalis {
namespace {

// Checked by the bits rather than by a failed unlink, so that the file is kept
// even for a user, such as root, whom the system would let delete it.
bool IsReadOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

bool Fail(Cause& why, Cause cause) {
  why = cause;
  return false;
}

bool FailWithErrno(Cause& why) { return Fail(why, CauseOf(LastError())); }

// A folder's removal fails on what it still holds: the hidden entries that were
// never listed.
bool RemoveEmptied(int parent, const std::string& name, Cause& why) {
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) return true;
  if (errno == ENOTEMPTY || errno == EEXIST) return Fail(why, Cause::kHiddenEntries);
  return FailWithErrno(why);
}

// Ends the removal between two entries, a failure of nothing.
bool Stopped(const std::atomic<bool>& stop, Cause& why) {
  if (!stop.load(std::memory_order_relaxed)) return false;
  why = Cause::kNone;
  return true;
}

bool RemoveTree(int folder, const Mount& mount, int depth, const std::atomic<bool>& stop, Cause& why) {
  if (depth > kMaxFolderDepth) return Fail(why, Cause::kOther);
  const auto listing = Entries(folder, false);
  if (!listing) return FailWithErrno(why);

  for (const std::string& name : *listing) {
    if (Stopped(stop, why)) return false;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return FailWithErrno(why);
    if (S_ISDIR(info.st_mode)) {
      // Opened without following: had the name become a link since, this fails.
      const Fd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner) return FailWithErrno(why);
      Mount innerMount;
      if (!MountOf(inner.get(), innerMount)) return FailWithErrno(why);
      if (!(innerMount == mount)) return Fail(why, Cause::kMountPoint);
      if (!RemoveTree(inner.get(), mount, depth + 1, stop, why)) return false;
      if (!RemoveEmptied(folder, name, why)) return false;
    } else {
      if (!S_ISLNK(info.st_mode) && IsReadOnly(info)) return Fail(why, Cause::kReadOnlyFile);
      // Never a folder: a name that has become one since is refused here.
      if (::unlinkat(folder, name.c_str(), 0) != 0) return FailWithErrno(why);
    }
  }
  return true;
}

// Never set: for the removals no one stops.
const std::atomic<bool> kNeverStop{false};

}  // namespace

bool RemoveContent(int folder, Cause& why) { return RemoveContent(folder, kNeverStop, why); }

bool RemoveContent(int folder, const std::atomic<bool>& stop, Cause& why) {
  why = Cause::kNone;
  try {
    Mount mount;
    if (!MountOf(folder, mount)) return FailWithErrno(why);
    return RemoveTree(folder, mount, 0, stop, why);
  } catch (...) {
    return Fail(why, Cause::kOther);
  }
}

bool DeleteDir(std::string path) {
  Cause ignored = Cause::kNone;
  return DeleteDir(std::move(path), kNeverStop, ignored);
}

bool DeleteDir(std::string path, Cause& why) { return DeleteDir(std::move(path), kNeverStop, why); }

bool DeleteDir(std::string path, const std::atomic<bool>& stop, Cause& why) {
  why = Cause::kNone;
  try {
    // A trailing separator would make the system look through a link; the path
    // itself is what must be judged.
    const std::string bare = WithoutTrailingSeparators(std::move(path));
    const std::string name(NameOf(bare));
    if (!IsEntryName(name)) return Fail(why, Cause::kOther);
    const std::string parentPath(FolderOf(bare));

    const Fd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) return FailWithErrno(why);
    struct stat info {};
    if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return FailWithErrno(why);
    if (S_ISLNK(info.st_mode)) {
      return ::unlinkat(parent.get(), name.c_str(), 0) == 0 || FailWithErrno(why);
    }
    if (!S_ISDIR(info.st_mode)) return Fail(why, Cause::kNameTaken);
    const Fd folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return FailWithErrno(why);
    if (!RemoveContent(folder.get(), stop, why)) return false;
    return RemoveEmptied(parent.get(), name, why);
  } catch (...) {
    return Fail(why, Cause::kOther);
  }
}

}  // namespace ordalis
