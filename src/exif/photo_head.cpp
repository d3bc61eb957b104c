#include "exif/photo_head.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ordalis {

void PhotoHead::Read(const std::string& path) {
  path_ = path;
  opened_ = false;
  size_ = 0;
  identity_ = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return;
  }
  opened_ = true;
  identity_ = FileIdentity::Of(info);
  // The head is asked for whole, and only it: read-ahead past it by the page
  // cache would double what a slow medium sends for each photo.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<char[]>(kSize);
  const std::size_t want = identity_.size < static_cast<std::int64_t>(kSize) ? static_cast<std::size_t>(identity_.size) : kSize;
  while (size_ < want) {
    const ssize_t n = ::pread(fd, bytes_.get() + size_, want - size_, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank or cannot be read further: keep what came
    size_ += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace ordalis
