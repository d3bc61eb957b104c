// What the backup room asks of an open folder: its entries, read through the
// descriptor rather than a path, which mount it belongs to, whether its disk
// takes writes, and its data handed to the device.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "backup/outcome.h"

namespace ordalis {

// A name that starts with "." is hidden, and never listed by the removal.
inline bool IsHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// The names in the open folder, "." and ".." left out, hidden ones only when
// asked, in the order the file system gives them.
Outcome<std::vector<std::string>> Entries(int folder, bool withHidden);

// Which mount a folder belongs to. A second mount of the same device (a bind
// mount) shares the device number, so the mount's own number is compared too
// where the system gives it.
struct Mount {
  dev_t device = 0;
  std::uint64_t id = 0;
  bool hasId = false;

  bool operator==(const Mount& other) const {
    return device == other.device && (!hasId || !other.hasId || id == other.id);
  }
};

// Whether the open folder has been removed since it was opened: a removed
// folder keeps no link to it, and nothing made in it outlives it.
bool IsRemoved(int folder);

// The mount of the open file.
Outcome<Mount> MountOf(int fd);

// Whether the open file's disk takes writes now; a disk that cannot say is
// taken as writable.
DiskAtStart DiskOf(int fd);

// What the open file's data reaches the device through: fdatasync, which leaves
// out what a copy's reader never needs, or fsync, which a folder's names need.
enum class Sync { kData, kEverything };

// What was written through the open file handed to its device. A file system
// that keeps no data of its own to flush has nothing to do, and is done.
Outcome<void> SyncToDevice(int fd, Sync what);

// A flush that fails for no cause of its own is the disk's.
inline Failure FlushFailure(Failure failure) {
  if (failure.cause == Cause::kOther) failure.cause = Cause::kDiskError;
  return failure;
}

}  // namespace ordalis
