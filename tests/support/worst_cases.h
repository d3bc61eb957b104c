// Forged worst cases of the reader: files shaped to cost the most work, memory
// or scanning that their bytes can buy. Each pins one bound; the tests, the fuzz
// seeds and the benchmark all read them from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exif/reading_bounds.h"
#include "support/jpeg_builder.h"

namespace ordalis::test {

// The bound that ends the reading of a worst case.
enum class Bound { kWork, kScanDistance, kBrokenChain };

struct WorstCase {
  std::string_view name;
  std::string_view pins;
  Bound bound;
  std::string bytes;
};

namespace worst {

constexpr auto kI = ByteOrder::Intel;

inline std::string Header(std::uint32_t ifd0) { return "II" + Number(kI, 42, 2) + Number(kI, ifd0, 4); }

inline std::string RawEntry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t field) {
  return Number(kI, tag, 2) + Number(kI, type, 2) + Number(kI, count, 4) + Number(kI, field, 4);
}

// A whole file around a TIFF block written byte by byte (at most 65,527 bytes).
inline std::string Around(const std::string& tiff) { return Jpeg(ExifSegment(tiff)); }

// IFD0 of n entries, every 100th an Exif IFD pointer of type SLONG whose
// negative offset walks IFD0 again, shorter each time, while its entries before
// the block repeat the last one; entry(i) gives the others, tail follows the IFD.
template <typename EntryAt>
std::string WalkedAgain(std::uint32_t n, EntryAt entry, const std::string& tail) {
  std::string tiff = Header(8) + Number(kI, n, 2);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i > 0 && i % 100 == 0) {
      const auto offset = static_cast<std::int32_t>(8 - 12 * static_cast<std::int64_t>(n - i));
      tiff += RawEntry(0x8769, 9, 1, static_cast<std::uint32_t>(offset));
    } else {
      tiff += entry(i);
    }
  }
  return tiff + Number(kI, 0, 4) + tail;
}

// IFD0 of 5,400 entries that each describe the whole block as hex, walked again and again.
inline std::string RepeatedWalks() {
  return Around(WalkedAgain(5400, [](std::uint32_t) { return RawEntry(0x0112, 1, 65535, 0); }, ""));
}

// Doubles whose shortest decimal digits run to 17, the slowest to write: random
// mantissas (a fixed sequence) under one exponent.
inline std::string SlowDoubles(int count) {
  std::string doubles;
  std::uint64_t x = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < count; ++i) {
    x = x * 6364136223846793005u + 1442695040888963407u;
    doubles += Number(kI, (x >> 12) | (std::uint64_t{0x410} << 52), 8);
  }
  return doubles;
}

// The TIFF block of 5,400 entries walked again and again, each a described DOUBLE:
// a number written, then read back by its description.
inline std::string SlowNumbersTiff() {
  constexpr std::uint32_t n = 5400;
  constexpr std::uint32_t pool = 8 + 2 + 12 * n + 4;
  return WalkedAgain(n, [](std::uint32_t i) { return RawEntry(0x0112, 12, 1, pool + 8 * (i % 64)); }, SlowDoubles(64));
}

// Empty segments of four bytes each, the last one stretched, so that the next
// marker stands at offset `at` (6 or more).
inline std::string SegmentsUpTo(std::int64_t at) {
  std::string segments;
  const std::int64_t count = (at - 2) / 4;
  for (std::int64_t i = 1; i < count; ++i) segments += Segment(0xFE, "");
  return segments + Segment(0xFE, std::string(static_cast<std::size_t>(at - 2 - 4 * count), 'c'));
}

// GPS entries of tag 9003, whose dictionary has no label for it (so no "generate"):
// lines that the date cut searches whole, each an ASCII text of the run of `unit`
// that fills the rest of the block, as many as the budget lets through.
inline std::string DateTagLines(std::string_view unit) {
  constexpr std::uint32_t n = 40;
  constexpr std::uint32_t gps = 8 + 2 + 12 + 4;
  constexpr std::uint32_t run = gps + 2 + 12 * n + 4;
  constexpr std::uint32_t length = 65527 - run;
  std::string tiff = Header(8) + Number(kI, 1, 2) + RawEntry(0x8825, 4, 1, gps) + Number(kI, 0, 4) + Number(kI, n, 2);
  for (std::uint32_t i = 0; i < n; ++i) tiff += RawEntry(0x9003, 2, length, run);
  std::string text;
  while (text.size() < length) text += unit;
  text.resize(length);
  return Around(tiff + Number(kI, 0, 4) + text);
}

// One title of 65,000 escape bytes (the byte that begins a terminal's control
// sequences) before IFD0, carried onto a new line by each entry that the count
// puts past the end of the block.
inline std::string CarriedControls() {
  constexpr std::uint32_t length = 65000;
  return Around(Header(8 + length) + std::string(length, '\x1B') + Number(kI, 0xFFFF, 2) + RawEntry(0x010E, 2, length, 8));
}

// 300 text entries, each pointing at the same 61 KB run of one control byte.
inline std::string ControlText() {
  constexpr std::uint32_t n = 300;
  const std::uint32_t run = 8 + 2 + 12 * n + 4;
  std::string tiff = Header(8) + Number(kI, n, 2);
  for (std::uint32_t i = 0; i < n; ++i) tiff += RawEntry(0x010E, 2, 65527 - run, run);
  return Around(tiff + Number(kI, 0, 4) + std::string(65527 - run, '\x01'));
}

// One entry whose value text is the whole block in hex, then 65,535 entries
// counted past the end of the block, each carrying that text into a new line.
inline std::string CarriedText() {
  std::string tiff = Header(8) + Number(kI, 0xFFFF, 2) + RawEntry(0x0100, 1, 65535, 0);
  return Around(tiff + std::string(60000, '\x5A'));
}

// Every entry a user comment: each reads from its offset to the end of the
// block, a run with no zero byte, so that no description ends it.
inline std::string UserComments() {
  constexpr std::uint32_t n = 2700;
  const std::uint32_t run = 8 + 2 + 12 * n + 4;
  std::string tiff = Header(8) + Number(kI, n, 2);
  for (std::uint32_t i = 0; i < n; ++i) tiff += RawEntry(0x9286, 7, 100, run);
  return Around(tiff + Number(kI, 0, 4) + std::string(65527 - run, 'C'));
}

// Described entries whose text is a long run of digits, read as a number.
inline std::string DescribedDigits() {
  constexpr std::uint32_t n = 4000;
  const std::uint32_t run = 8 + 2 + 12 * n + 4;
  std::string tiff = Header(8) + Number(kI, n, 2);
  for (std::uint32_t i = 0; i < n; ++i) tiff += RawEntry(0x0112, 2, 65535, run);
  return Around(tiff + Number(kI, 0, 4) + std::string(65527 - run, '7'));
}

// Chained IFDs of 65,535 entries each, most of them past the block: the most
// lines for the fewest bytes.
inline std::string ManyEntries() {
  std::string tiff = "MM" + Number(ByteOrder::Motorola, 42, 2) + Number(ByteOrder::Motorola, 8, 4);
  for (int i = 0; i < 6; ++i) {
    const std::size_t next = tiff.size() + 14;
    tiff += Number(ByteOrder::Motorola, 0xFFFF, 2) + Number(ByteOrder::Motorola, 0x8769, 2) +
            Number(ByteOrder::Motorola, 4, 2) + Number(ByteOrder::Motorola, 1, 4) + Number(ByteOrder::Motorola, next, 4);
  }
  return Around(tiff);
}

// A JFIF segment, then zeros: where the first marker should be stands a byte
// that cannot begin one (on disk the same head before gigabytes of zeros).
inline std::string ZerosAfterJfif() { return Bytes({0xFF, 0xD8}) + JfifSegment() + std::string(std::size_t{1} << 20, '\0'); }

// Empty segments of four bytes each, for megabytes: the scan steps the least
// distance per marker it reads.
inline std::string EmptySegments() {
  std::string file = Bytes({0xFF, 0xD8});
  for (int i = 0; i < (1 << 18); ++i) file += Bytes({0xFF, 0xFE, 0x00, 0x02});
  return file;
}

// Fill bytes only: every marker FF FF with a length of FF FF.
inline std::string FillBytes() { return Bytes({0xFF, 0xD8}) + std::string(std::size_t{1} << 20, '\xFF'); }

}  // namespace worst

inline std::vector<WorstCase> WorstCases() {
  return {
      {"repeated_walks", "the work budget against pointers that walk the same hex-described entries again",
       Bound::kWork, worst::RepeatedWalks()},
      {"control_text", "list and output memory against many lines of one long run of control bytes",
       Bound::kWork, worst::ControlText()},
      {"carried_text", "the work budget against entries past the block that repeat a long value text",
       Bound::kWork, worst::CarriedText()},
      {"user_comments", "the work budget against user comments that each read to the end of the block",
       Bound::kWork, worst::UserComments()},
      {"described_digits", "descriptions count the text they read: long digit runs read as numbers",
       Bound::kWork, worst::DescribedDigits()},
      {"many_entries", "the share of each entry against chained IFDs of 65,535 entries with no bytes",
       Bound::kWork, worst::ManyEntries()},
      {"slow_numbers", "the price of a number: described doubles of 17 digits written and read back, walked again and again",
       Bound::kWork, worst::Around(worst::SlowNumbersTiff())},
      {"numbers_after_scan", "the slowest reading: the scan spends its whole distance, then the walk its budget on numbers",
       Bound::kWork, Jpeg(worst::SegmentsUpTo(kMaxScanDistance) + ExifSegment(worst::SlowNumbersTiff()))},
      {"date_mark_runs", "the date cut against lines of the date's tag made of the mark's first letter, a candidate at every byte",
       Bound::kWork, worst::DateTagLines("g")},
      {"date_near_marks", "the date cut against lines of the date's tag made of near misses of the mark",
       Bound::kWork, worst::DateTagLines("Xenerate")},
      {"carried_controls", "the command's escaping against escape bytes carried onto many lines, four bytes out for each",
       Bound::kWork, worst::CarriedControls()},
      {"zeros_after_jfif", "the segment scan stops at a byte that cannot begin a marker",
       Bound::kBrokenChain, worst::ZerosAfterJfif()},
      {"empty_segments", "the segment scan stops after its distance bound however short the segments",
       Bound::kScanDistance, worst::EmptySegments()},
      {"fill_bytes", "the segment scan stops after its distance bound on FF bytes alone",
       Bound::kScanDistance, worst::FillBytes()},
  };
}

}  // namespace ordalis::test
