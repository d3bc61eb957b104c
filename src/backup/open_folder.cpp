/*
 * Answers what a save needs to know of a folder or file already open, through its descriptor
 * alone, so that a rename of its path meanwhile changes no answer. Nothing is kept between calls,
 * and the caller's descriptor stays open. Where the answer is an Outcome, a failed system call is
 * read by LastFailure before errno can change; the plain answers settle on a fixed value instead.
 */
#include "backup/open_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace ordalis {

Outcome<std::vector<std::string>> Entries(int folder, bool withHidden) {
  // A description of its own, so that reading it moves no other's position.
  const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return LastFailure("openat", folder);
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(own), ::closedir);
  if (!listing) {
    // The failure is taken before close, which may change errno. The descriptor is still ours to
    // close: fdopendir takes it over only when it succeeds.
    const Failure failure = LastFailure("fdopendir", folder);
    ::close(own);
    return failure;
  }
  std::vector<std::string> names;
  for (;;) {
    // The end of the listing and a failure to read it both give no entry; only
    // errno tells them apart.
    errno = 0;
    const dirent* const entry = ::readdir(listing.get());
    if (entry == nullptr && errno != 0) return LastFailure("readdir", folder);
    if (entry == nullptr) return names;
    std::string name = entry->d_name;
    if (name != "." && name != ".." && (withHidden || !IsHidden(name))) names.push_back(std::move(name));
  }
}

bool IsRemoved(int folder) {
  struct stat self {};
  // A folder that can no longer be examined counts as removed.
  return ::fstat(folder, &self) != 0 || self.st_nlink == 0;
}

Outcome<Mount> MountOf(int fd) {
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0) return LastFailure("statx", fd);
  Mount mount;
  mount.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  // A kernel that does not give the mount's number leaves this bit out, and operator== then
  // compares the devices alone.
  mount.hasId = (info.stx_mask & STATX_MNT_ID) != 0;
  mount.id = info.stx_mnt_id;
  return mount;
}

DiskAtStart DiskOf(int fd) {
  struct statvfs disk {};
  if (::fstatvfs(fd, &disk) != 0) return DiskAtStart::kWritable;
  return (disk.f_flag & ST_RDONLY) != 0 ? DiskAtStart::kReadOnly : DiskAtStart::kWritable;
}

Outcome<void> SyncToDevice(int fd, Sync what) {
  if ((what == Sync::kData ? ::fdatasync(fd) : ::fsync(fd)) == 0) return {};
  const Failure failure = LastFailure(what == Sync::kData ? "fdatasync" : "fsync", fd);
  // Only these two errors pass as done; EIO, say, goes back to the caller.
  if (failure.error == EINVAL || failure.error == EOPNOTSUPP) return {};
  return failure;
}

}  // namespace ordalis
