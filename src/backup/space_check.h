// Whether the selection can fit on the backup folder's disk once the old
// content is removed, judged before anything is removed: a save that cannot
// fit leaves the old backup as it is.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ordalis {

// The numbers the judgement rests on, in bytes.
struct Space {
  std::uint64_t block = 0;  // the drive's unit of allocation: a file takes whole blocks
  std::uint64_t size = 0;   // the drive's whole size; 0 when it does not say
  std::uint64_t free = 0;   // free for this user
  std::uint64_t freed = 0;  // what removing the old content frees
  // Each photo's size; none for a photo that cannot be found, whose copy will
  // be left out and take nothing.
  std::vector<std::optional<std::uint64_t>> photos;
};

// Whether each photo, rounded up to whole blocks, fits in the free space and
// what the old content frees. A drive that does not say its size (some network
// and FUSE drives) is given the benefit of the doubt, as are numbers that
// cannot be had at all.
bool Fits(const std::optional<Space>& space);

// The numbers for the open backup folder and the photos: the drive's from
// statvfs, the photos' sizes through their links, and what the old content
// frees walked as the removal walks it (never following a link nor entering
// another mount, hidden entries left), up to where the removal would stop
// (a read-only file, a subfolder holding hidden entries): only what it surely
// removes counts, and a file with another link frees nothing. None when the
// drive's numbers cannot be had, or once stop is set: a quit does not wait for
// a walk of a large old backup on a slow drive.
std::optional<Space> SpaceFor(int folder, const std::vector<std::string>& photos, const std::atomic<bool>& stop);

}  // namespace ordalis
