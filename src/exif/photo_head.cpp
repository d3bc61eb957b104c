#include "exif/photo_head.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ordalis {
namespace {

// The open file's type and size as the kernel already holds them: on FUSE, NFS
// or SMB, no request goes to the medium. A file's type never changes, so the
// kept one is the truth; its size only bounds the read. Where statx is not to be
// had, fstat answers, at the price of a request.
bool TypeAndSize(int fd, mode_t& type, std::int64_t& size, std::optional<FileIdentity>& identity) {
  struct statx kept {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_SIZE, &kept) == 0 &&
      (kept.stx_mask & (STATX_TYPE | STATX_SIZE)) == (STATX_TYPE | STATX_SIZE)) {
    type = kept.stx_mode & S_IFMT;
    size = static_cast<std::int64_t>(kept.stx_size);
    return true;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  type = info.st_mode & S_IFMT;
  size = info.st_size;
  identity = FileIdentity::Of(info);
  return true;
}

constexpr bool IsApplicationMarker(unsigned char marker) { return (marker & 0xF0) == 0xE0; }

}  // namespace

bool ReadingMayPassHead(std::string_view head) {
  // The reading's own scan, over the head alone: it steps over segments by
  // their lengths up to the Exif segment, the start of scan or a broken chain.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(head[at]); };
  if (!head.starts_with("\xFF\xD8\xFF")) return false;
  for (std::size_t marker = 2;;) {
    if (marker + 4 > head.size()) return true;
    if (byte(marker) != 0xFF || byte(marker + 1) == 0xDA) return false;
    const std::size_t length = (std::size_t{byte(marker + 2)} << 8) | byte(marker + 3);
    if (IsApplicationMarker(byte(marker + 1))) {
      if (marker + 10 > head.size()) return true;
      if (head.substr(marker + 4, 6) == std::string_view("Exif\0\0", 6)) return marker + 2 + length > head.size();
    }
    marker += 2 + length;
  }
}

void PhotoHead::Read(const std::string& path) {
  path_ = path;
  opened_ = false;
  size_ = 0;
  fileSize_ = 0;
  identity_.reset();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  mode_t type = 0;
  if (!TypeAndSize(fd, type, fileSize_, identity_) || type != S_IFREG) {
    ::close(fd);
    identity_.reset();
    return;
  }
  opened_ = true;
  // The head is asked for whole, and only it: read-ahead past it by the page
  // cache would double what a slow medium sends for each photo.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<char[]>(kSize);
  const std::size_t want = fileSize_ < static_cast<std::int64_t>(kSize) ? static_cast<std::size_t>(fileSize_) : kSize;
  while (size_ < want) {
    const ssize_t n = ::pread(fd, bytes_.get() + size_, want - size_, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank or cannot be read further: keep what came
    size_ += static_cast<std::size_t>(n);
  }
  // The rest will be read from the file opened again: it is put together with
  // the head only if it is still the same file, which the open one tells.
  if (!identity_ && size_ == kSize && fileSize_ > static_cast<std::int64_t>(kSize) && ReadingMayPassHead(Bytes())) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) identity_ = FileIdentity::Of(info);
  }
  ::close(fd);
}

}  // namespace ordalis
