#include "exif/photo_head.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>

#include "exif/reading_bounds.h"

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

// What a warm head is first asked for: a usual photo's first markers and the
// length of its Exif segment.
constexpr std::size_t kFirstWarmRead = 4096;

// Bytes [from, to) of the file if the page cache holds them all, without waiting
// and without a request to the medium: on FUSE or NFS the kernel refuses at once.
// How many came; fewer where the cache held fewer.
std::size_t ReadCached(int fd, char* bytes, std::size_t from, std::size_t to) {
  std::size_t got = from;
  while (got < to) {
    iovec into{bytes + got, to - got};
    const ssize_t n = ::preadv2(fd, &into, 1, static_cast<off_t>(got), RWF_NOWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

std::size_t ReadingNeeds(std::string_view head) {
  // The reading's own scan, over the head alone: it steps over segments by
  // their lengths up to the Exif segment, the start of scan or a broken chain,
  // and reads the Exif segment whole.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(head[at]); };
  if (head.size() < 3 || !head.starts_with("\xFF\xD8\xFF")) return 3;
  std::size_t need = 3;
  for (std::size_t marker = 2; marker <= static_cast<std::size_t>(kMaxScanDistance);) {
    need = marker + 4;
    if (need > head.size()) return need;
    if (byte(marker) != 0xFF || byte(marker + 1) == 0xDA) return marker + 2;
    const std::size_t length = (std::size_t{byte(marker + 2)} << 8) | byte(marker + 3);
    if (IsApplicationMarker(byte(marker + 1))) {
      need = marker + 10;
      if (need > head.size()) return need;
      if (head.substr(marker + 4, 6) == std::string_view("Exif\0\0", 6)) return std::max(need, marker + 2 + length);
    }
    marker += 2 + length;
  }
  return need;
}

bool ReadingMayPassHead(std::string_view head) { return ReadingNeeds(head) > head.size(); }

void PhotoHead::Read(const std::string& path) {
  path_ = path;
  opened_ = false;
  fromMemory_ = false;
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
  if (!bytes_) bytes_ = std::make_unique_for_overwrite<char[]>(kSize);
  std::size_t want = fileSize_ < static_cast<std::int64_t>(kSize) ? static_cast<std::size_t>(fileSize_) : kSize;
  // Warm, only what the reading needs is copied: a head taken whole from the
  // cache costs more than its reading.
  for (std::size_t ask = std::min(kFirstWarmRead, want); ask > size_;) {
    size_ = ReadCached(fd, bytes_.get(), size_, ask);
    if (size_ < ask) break;  // not all in memory: the rest comes as from the medium
    const std::size_t need = ReadingNeeds(Bytes());
    ask = need <= size_ ? size_ : std::min(std::max(need, 2 * size_), want);
  }
  // Cold, the head is asked for whole, so that a medium that charges each
  // request answers once.
  if (ReadingNeeds(Bytes()) <= size_) want = size_;
  fromMemory_ = size_ == want;
  // The head is asked for whole, and only it: read-ahead past it by the page
  // cache would double what a slow medium sends for each photo.
  if (!fromMemory_) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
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
