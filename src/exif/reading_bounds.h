// The bounds of one reading: how far the segment scan looks for the Exif
// segment, and how much work the walk of the IFDs may spend, whatever the bytes.
#pragma once

#include <cstdint>

namespace ordalis {

// Work units: one per byte decoded, described or written into the list, and
// kEntryWork per entry visited. An honest TIFF block of at most 64 KiB holds at
// most 5,460 entries of 12 bytes, and each of its bytes is decoded once, its text
// (hex doubles it) described once and written once: at most 1 + 2 + 4 + 2 units
// per byte, and 128 + 70 (a label) per entry, some 26 blocks' worth in all. Real
// photos spend a few percent of that. Only a file that makes the walk repeat
// itself (entries past the block that carry a long value text, pointers that walk
// the same bytes again) reaches the budget; its reading stops at the next entry.
// The budget is what keeps such a file within about a thousand times the reading
// of a usual photo, and its list within a few MB.
inline constexpr std::int64_t kEntryWork = 128;
inline constexpr std::int64_t kWorkBudget = std::int64_t{32} * 65536;

// The segment scan looks for the Exif segment this far into the file at most.
// Writers put it first after the start of image, or right after a JFIF segment
// (whose thumbnail keeps it within 64 KiB); here three segments of the largest
// size may stand ahead of it. A longer chain is not a photo's head, and without
// the bound the scan would step through gigabytes of a file whose "segments" are
// a few bytes long.
inline constexpr std::int64_t kMaxScanDistance = std::int64_t{256} << 10;

// What a reading spent against those bounds.
struct ReadingCost {
  std::int64_t work = 0;     // work units of the walk
  std::int64_t scanned = 0;  // file offset of the last marker the scan read
};

}  // namespace ordalis
