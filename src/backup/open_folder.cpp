#include "backup/open_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace ordalis {

std::optional<std::vector<std::string>> Entries(int folder, bool withHidden) {
  // A description of its own, so that reading it moves no other's position.
  const int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (own < 0) return std::nullopt;
  DIR* const listing = ::fdopendir(own);
  if (listing == nullptr) {
    const int error = errno;
    ::close(own);
    errno = error;
    return std::nullopt;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != ".." && (withHidden || !IsHidden(name))) names.push_back(std::move(name));
    errno = 0;
  }
  const int error = errno;
  ::closedir(listing);
  errno = error;
  if (error != 0) return std::nullopt;
  return names;
}

bool IsRemoved(int folder) {
  struct stat self {};
  return ::fstat(folder, &self) != 0 || self.st_nlink == 0;
}

bool MountOf(int fd, Mount& mount) {
  struct statx info {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0) return false;
  mount.device = makedev(info.stx_dev_major, info.stx_dev_minor);
  mount.hasId = (info.stx_mask & STATX_MNT_ID) != 0;
  mount.id = info.stx_mnt_id;
  return true;
}

}  // namespace ordalis
