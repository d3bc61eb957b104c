// The bounds of one reading: how far the segment scan looks for the Exif
// segment, and how much work the walk of the IFDs may spend, whatever the bytes.
#pragma once

#include <cstdint>

namespace ordalis {

// Work units. A unit is what a byte costs the walk where bytes cost it the most
// (turned into hex, read by a description, written into the list). One is
// charged per byte decoded, described or written, kEntryWork per entry visited,
// and kNumberWork per number written from a real value (a rational, float or
// double) or read back from its text by a description: each at what it costs.
//
// Measured once, with the forged worst cases of bench/exif_bench.cpp (its column
// ns/unit: reading time over work units; x86-64, GCC 13, -O2): the walks that
// spend their work on bytes and entries took 0.3 to 0.4 ns per unit, an entry's
// share some 35 ns. Alone, writing a double of 17 significant digits took up to
// 250 ns, a float 125 ns, reading a number back from a description's text up to
// 160 ns: the slowest number some 800 units. Priced at 1,024, the walk of numbers
// alone (slow_numbers) spends less per unit than the walks of bytes.
//
// An honest TIFF block of at most 64 KiB holds at most 5,460 entries of 12 bytes,
// and each of its bytes is decoded once, its text (hex doubles it) described once
// and written once: at most 1 + 2 + 4 + 2 units per byte, and 128 + 70 (a label)
// + 2,048 (two numbers) per entry, some 200 blocks' worth in all; real photos
// spend a few percent of the budget. Only a file that makes the walk repeat itself
// (entries past the block that carry a long value text, pointers that walk the
// same bytes again) reaches it; its reading stops at the next entry. So no file
// buys a walk dearer than kWorkBudget units at their dearest, under a millisecond
// where measured, and its list stays within a few MB.
inline constexpr std::int64_t kEntryWork = 128;
inline constexpr std::int64_t kNumberWork = 1024;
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
