#include "exif/file_head.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ordalis {
namespace {
// Enough for the first markers of a usual photo and the head of its Exif
// segment; the TIFF block then comes in one read of its own. Each further read
// takes at least twice as much as the one before, up to the whole window, so
// that a head of thousands of tiny segments costs a few reads, not one per
// 512 bytes.
constexpr std::size_t kFirstRead = 512;
}  // namespace

FileHead::FileHead(const std::string& path, char* window) : window_(window), nextRead_(kFirstRead) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) return;
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return;
  }
  size_ = info.st_size;
  identity_ = FileIdentity::Of(info);
}

FileHead::~FileHead() {
  if (fd_ >= 0) ::close(fd_);
}

std::string_view FileHead::Read(std::int64_t offset, std::size_t length) {
  if (fd_ < 0 || offset < 0 || offset >= size_) return {};
  const auto want = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(std::min(length, kWindowCapacity)), size_ - offset));
  const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(windowSize_);
  if (offset < windowStart_ || offset + static_cast<std::int64_t>(want) > windowEnd) {
    const auto fill =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(std::max(want, nextRead_)), size_ - offset));
    nextRead_ = std::min(2 * nextRead_, kWindowCapacity);
    std::size_t got = 0;
    while (got < fill) {
      const ssize_t n = ::pread(fd_, window_ + got, fill - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the file shrank or cannot be read further: keep what came
      got += static_cast<std::size_t>(n);
    }
    windowStart_ = offset;
    windowSize_ = got;
  }
  const auto from = static_cast<std::size_t>(offset - windowStart_);
  return std::string_view(window_, windowSize_).substr(std::min(from, windowSize_), want);
}

}  // namespace ordalis
