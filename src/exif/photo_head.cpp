#include "exif/photo_head.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ordalis {
namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

void PhotoHead::Read(const std::string& path) {
  Close();
  path_ = path;
  size_ = 0;
  fileSize_ = 0;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    Close();
    return;
  }
  fileSize_ = info.st_size;
  modified_ = Nanoseconds(info.st_mtim);
  changed_ = Nanoseconds(info.st_ctim);
  // The head is asked for whole, and only it: read-ahead past it by the page
  // cache would double what a slow medium sends for each photo.
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<char[]>(kSize);
  const std::size_t want = fileSize_ < static_cast<std::int64_t>(kSize) ? static_cast<std::size_t>(fileSize_) : kSize;
  while (size_ < want) {
    const ssize_t n = ::pread(fd_, bytes_.get() + size_, want - size_, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank or cannot be read further: keep what came
    size_ += static_cast<std::size_t>(n);
  }
}

void PhotoHead::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool PhotoHead::ChangedSince() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return true;
  return info.st_size != fileSize_ || Nanoseconds(info.st_mtim) != modified_ || Nanoseconds(info.st_ctim) != changed_;
}

}  // namespace ordalis
