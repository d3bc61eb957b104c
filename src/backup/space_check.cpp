#include "backup/space_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <limits>

#include "backup/delete_dir.h"
#include "backup/fd.h"
#include "backup/open_folder.h"

namespace ordalis {
namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

std::uint64_t Sum(std::uint64_t a, std::uint64_t b) { return a > kMost - b ? kMost : a + b; }

std::uint64_t Product(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMost / b ? kMost : a * b; }

// The bytes a file's removal gives back: its allocated blocks, counted by the
// system in units of 512 bytes, unless another name keeps them.
std::uint64_t Released(const struct stat& info) {
  if (info.st_nlink > 1 || info.st_blocks <= 0) return 0;
  return Product(static_cast<std::uint64_t>(info.st_blocks), 512);
}

// Adds to freed what the removal of the open folder's content gives back, in
// the removal's own order; false once the removal would stop, at every level.
bool Walk(int folder, const Mount& mount, int depth, const std::atomic<bool>& stop, std::uint64_t& freed) {
  if (depth > kMaxFolderDepth) return false;
  const auto listing = Entries(folder, true);
  if (!listing) return false;
  bool hidden = false;
  for (const std::string& name : *listing) {
    if (stop.load(std::memory_order_relaxed)) return false;
    if (IsHidden(name)) {
      hidden = true;
      continue;
    }
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(info.st_mode)) {
      const Fd inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner) return false;
      const Outcome<Mount> innerMount = MountOf(inner.get());
      if (!innerMount || !(*innerMount == mount)) return false;
      if (!Walk(inner.get(), mount, depth + 1, stop, freed)) return false;
    } else {
      if (!S_ISLNK(info.st_mode) && (info.st_mode & S_IWUSR) == 0) return false;
      freed = Sum(freed, Released(info));
    }
  }
  // A subfolder that keeps hidden entries cannot be removed, and the removal
  // stops there; the backup folder itself stays in any case.
  return depth == 0 || !hidden;
}

}  // namespace

bool Fits(const std::optional<Space>& space) {
  if (!space || space->size == 0) return true;
  const std::uint64_t block = space->block == 0 ? 1 : space->block;
  std::uint64_t needed = 0;
  for (const std::optional<std::uint64_t>& photo : space->photos) {
    if (!photo) continue;
    const std::uint64_t blocks = *photo / block + (*photo % block != 0 ? 1 : 0);
    needed = Sum(needed, Product(blocks, block));
  }
  return needed <= Sum(space->free, space->freed);
}

std::optional<Space> SpaceFor(int folder, const std::vector<std::string>& photos, const std::atomic<bool>& stop) {
  struct statvfs disk {};
  if (::fstatvfs(folder, &disk) != 0) return std::nullopt;
  Space space;
  space.block = disk.f_frsize != 0 ? disk.f_frsize : disk.f_bsize;
  space.size = Product(disk.f_blocks, space.block);
  space.free = Product(disk.f_bavail, space.block);
  for (const std::string& photo : photos) {
    if (stop.load(std::memory_order_relaxed)) return std::nullopt;
    struct stat info {};
    if (::stat(photo.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      space.photos.emplace_back(static_cast<std::uint64_t>(info.st_size));
    } else {
      space.photos.emplace_back();
    }
  }
  if (const Outcome<Mount> mount = MountOf(folder)) Walk(folder, *mount, 0, stop, space.freed);
  if (stop.load(std::memory_order_relaxed)) return std::nullopt;
  return space;
}

}  // namespace ordalis
