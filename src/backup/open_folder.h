// What the backup room asks of an open folder: its entries, read through the
// descriptor rather than a path, and which mount it belongs to.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ordalis {

// A name that starts with "." is hidden, and never listed by the removal.
inline bool IsHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// The names in the open folder, "." and ".." left out, hidden ones only when
// asked, in the order the file system gives them; nothing when it cannot be
// read (errno then says why).
std::optional<std::vector<std::string>> Entries(int folder, bool withHidden);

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

// The mount of the open file; false when the system cannot say.
bool MountOf(int fd, Mount& mount);

}  // namespace ordalis
