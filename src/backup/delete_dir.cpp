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

// A folder's removal fails on what it still holds: the hidden entries that were
// never listed.
Outcome<void> RemoveEmptied(int parent, const std::string& name) {
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) return {};
  Failure failure = LastFailure("unlinkat", parent, name);
  if (failure.error == ENOTEMPTY || failure.error == EEXIST) failure.cause = Cause::kHiddenEntries;
  return failure;
}

// Ends the removal between two entries, a failure of nothing.
const Failure kStopped{Cause::kNone, ECANCELED};

Outcome<void> RemoveTree(int folder, const Mount& mount, int depth, const std::atomic<bool>& stop) {
  if (depth > kMaxFolderDepth) return Failure{Cause::kOther, 0, "nested too deep", PathAt(folder)};
  const auto listing = Entries(folder, false);
  if (!listing) return listing.Why();

  for (const std::string& name : *listing) {
    if (stop.load(std::memory_order_relaxed)) return kStopped;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return LastFailure("fstatat", folder, name);
    if (S_ISDIR(info.st_mode)) {
      // Opened without following: had the name become a link since, this fails.
      const Fd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner) return LastFailure("openat", folder, name);
      const Outcome<Mount> innerMount = MountOf(inner.get());
      if (!innerMount) return innerMount.Why();
      if (!(*innerMount == mount)) return Failure{Cause::kMountPoint, 0, "statx", PathAt(inner.get())};
      if (Outcome<void> emptied = RemoveTree(inner.get(), mount, depth + 1, stop); !emptied) return emptied;
      if (Outcome<void> removed = RemoveEmptied(folder, name); !removed) return removed;
    } else {
      if (!S_ISLNK(info.st_mode) && IsReadOnly(info)) {
        return Failure{Cause::kReadOnlyFile, 0, "fstatat", PathAt(folder, name)};
      }
      // Never a folder: a name that has become one since is refused here.
      if (::unlinkat(folder, name.c_str(), 0) != 0) return LastFailure("unlinkat", folder, name);
    }
  }
  return {};
}

}  // namespace

Outcome<void> DeleteDir(int folder, const std::atomic<bool>& stop) {
  try {
    const Outcome<Mount> mount = MountOf(folder);
    if (!mount) return mount.Why();
    return RemoveTree(folder, *mount, 0, stop);
  } catch (...) {
    return Failure{Cause::kOther, 0, "exception", PathAt(folder)};
  }
}

}  // namespace ordalis
