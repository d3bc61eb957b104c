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
// ns/unit, the reading's CPU time over its work units; x86-64, GCC 12, -O2, on a
// machine where a usual photo reads in 11 us): the walks that spend their work on
// bytes and entries (carried_text, many_entries) took 0.27 to 0.30 ns per unit,
// an entry's share some 35 ns. Timed alone over thousands of values, writing a
// double of 17 significant digits took up to 210 ns, a float 95 ns, reading a
// number back from a short text 60 ns: the slowest number some 750 units. Writing
// sets the one price of both, 1,024 units; with it the walk of numbers alone
// (slow_numbers) spends 0.14 ns per unit, where it spent 1.5 ns before.
//
// An honest TIFF block of at most 64 KiB holds at most 5,460 entries of 12 bytes,
// and each of its bytes is decoded once, its text (hex doubles it) described once
// and written once: at most 1 + 2 + 4 + 2 units per byte, and 128 + 70 (a label)
// per entry, some 26 blocks' worth in all, and the budget leaves room besides for
// some 400 numbers; the sample photos write at most 51 and spend under 10 % of it.
// Only a file that makes the walk repeat itself (entries past the block that
// carry a long value text, pointers that walk the same bytes again) or that holds
// hundreds of numbers reaches the budget; its reading stops at the next entry. So
// no file buys a walk dearer than kWorkBudget units at their dearest, some 0.6 ms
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
