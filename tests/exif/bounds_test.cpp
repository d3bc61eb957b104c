// The bounds of a reading: every forged worst case stays within the work
// budget and the scan distance, the same from disk as from memory, while no
// sample photo comes near either bound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "exif/read_exif.h"
#include "support/file_helpers.h"
#include "support/sample_photos.h"
#include "support/temp_folder.h"
#include "support/worst_cases.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::JfifSegment;

// The most one entry can add once the budget is spent: its share, a value of
// a whole segment decoded into hex, described and written, and two numbers (a
// real value written, a description's number read back).
constexpr std::int64_t kOneEntryAtMost = kEntryWork + 2 * kNumberWork + 65536 * 9;

TEST(ReadingBounds, EveryWorstCaseStaysWithinItsBounds) {
  test::TempFolder folder;
  for (const test::WorstCase& c : test::WorstCases()) {
    SCOPED_TRACE(std::string(c.name) + ": " + std::string(c.pins));
    TextList fromMemory;
    ReadingCost memoryCost;
    const bool complete = ReadExifBytes(c.bytes, fromMemory, ".", memoryCost);
    EXPECT_LE(memoryCost.work, kWorkBudget + kOneEntryAtMost);
    EXPECT_LE(memoryCost.scanned, kMaxScanDistance);
    // Each case reaches the bound it is forged against.
    switch (c.bound) {
      case test::Bound::kWork: EXPECT_GT(memoryCost.work, kWorkBudget); break;
      case test::Bound::kScanDistance: EXPECT_GT(memoryCost.scanned, kMaxScanDistance - 65537); break;
      case test::Bound::kBrokenChain: EXPECT_LT(memoryCost.scanned, 64); break;
    }
    EXPECT_LE(fromMemory.TextBytes(), static_cast<std::size_t>(kWorkBudget + kOneEntryAtMost));

    const fs::path path = folder.path() / (std::string(c.name) + ".jpg");
    test::WriteFile(path, c.bytes);
    TextList fromDisk;
    ReadingCost diskCost;
    EXPECT_EQ(ReadExif(path.string(), fromDisk, ".", diskCost), complete);
    EXPECT_EQ(diskCost.work, memoryCost.work);
    ASSERT_EQ(fromDisk.ListCount(), fromMemory.ListCount());
    for (int i = 0; i < fromDisk.ListCount(); ++i) ASSERT_EQ(fromDisk.List(i), fromMemory.List(i)) << i;
  }
}

// A walk that meets the budget ends as the other bounds do: false, the lines
// made so far, and no line of its own.
TEST(ReadingBounds, AWalkOverBudgetStopsWithoutALineOfItsOwn) {
  for (const test::WorstCase& c : test::WorstCases()) {
    if (c.name != "carried_text" && c.name != "many_entries") continue;
    SCOPED_TRACE(c.name);
    TextList list;
    ReadingCost cost;
    EXPECT_FALSE(ReadExifBytes(c.bytes, list, ".", cost));
    EXPECT_GT(cost.work, kWorkBudget);
    ASSERT_GT(list.ListCount(), 10);
    EXPECT_TRUE(list.List(list.ListCount() - 1).starts_with("Unknown = ")) << list.List(list.ListCount() - 1);
  }
}

TEST(ReadingBounds, TheScanStopsAtAByteThatCannotBeginAMarker) {
  const std::string tiff = test::Tiff(ByteOrder::Intel, {{{0x010F, 2, 4, "Cam\0"}}});
  TextList list;
  // An Exif segment behind a gap of zeros is not reached: the chain broke before it.
  EXPECT_FALSE(ReadExifBytes(Bytes({0xFF, 0xD8}) + JfifSegment() + std::string(64, '\0') + test::ExifSegment(tiff), list, "."));
  ASSERT_EQ(list.ListCount(), 1);
  EXPECT_EQ(list.List(0), kNoExif);
  EXPECT_FALSE(ReadExifBytes(Bytes({0xFF, 0xD8}) + test::Segment(0xDB, "q") + "\x01" + test::ExifSegment(tiff), list, "."));
  EXPECT_EQ(list.List(0), kNoFileInformation);
  // Nor one further than the scan's distance, whatever leads up to it.
  std::string far = Bytes({0xFF, 0xD8});
  while (far.size() <= static_cast<std::size_t>(kMaxScanDistance)) far += test::Segment(0xFE, std::string(65533, 'c'));
  EXPECT_FALSE(ReadExifBytes(far + test::ExifSegment(tiff), list, "."));
  EXPECT_EQ(list.List(0), kNoFileInformation);
  // Just within it, the Exif segment is read.
  const std::string near = Bytes({0xFF, 0xD8}) + test::Segment(0xFE, std::string(65533, 'c')) + test::ExifSegment(tiff);
  EXPECT_TRUE(ReadExifBytes(near, list, "."));
  EXPECT_EQ(list.List(0), "Manufacturer of image input equipment = Cam");
}

// The scan reads an Exif segment whose marker stands at the last offset it
// accepts, from memory as from disk, and none a byte further.
TEST(ReadingBounds, TheScanReachesItsLastOffsetAndNoByteFurther) {
  const std::string tiff = test::Tiff(ByteOrder::Intel, {{{0x010F, 2, 4, "Cam\0"}}});
  test::TempFolder folder;
  const struct {
    std::int64_t exifAt;
    bool read;
  } cases[] = {{kMaxScanDistance, true}, {kMaxScanDistance + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("Exif segment at offset " + std::to_string(c.exifAt));
    const std::string file = test::Jpeg(test::worst::SegmentsUpTo(c.exifAt) + test::ExifSegment(tiff));
    ASSERT_EQ(file.substr(static_cast<std::size_t>(c.exifAt), 2), Bytes({0xFF, 0xE1}));
    const fs::path path = folder.path() / "far.jpg";
    test::WriteFile(path, file);
    TextList fromMemory;
    TextList fromDisk;
    EXPECT_EQ(ReadExifBytes(file, fromMemory, "."), c.read);
    EXPECT_EQ(ReadExif(path.string(), fromDisk, "."), c.read);
    for (const TextList* list : {&fromMemory, &fromDisk}) {
      ASSERT_EQ(list->ListCount(), 1);
      EXPECT_EQ(list->List(0), c.read ? "Manufacturer of image input equipment = Cam" : kNoFileInformation);
    }
  }
}

// Eleven titles of 60,000 letters, then one whose line ends at a zero byte
// `shift` bytes nearer its start (one unit less spent for each), then the maker
// "Z"; IFD0 counts `entries` of them.
std::string WalkOfTitles(std::uint32_t shift, std::uint16_t entries) {
  using test::worst::RawEntry;
  constexpr std::uint32_t kText = 8 + 2 + 12 * 13 + 4;
  std::string tiff = test::worst::Header(8) + test::Number(ByteOrder::Intel, entries, 2);
  for (int i = 0; i < 11; ++i) tiff += RawEntry(0x010E, 2, 60000, kText);
  tiff += RawEntry(0x010E, 2, 40000, kText + shift);
  tiff += RawEntry(0x010F, 2, 2, 'Z');
  tiff += test::Number(ByteOrder::Intel, 0, 4) + std::string(60000, 'a') + std::string(1, '\0') + std::string(5000, 'b');
  return test::worst::Around(tiff);
}

// A walk starts an entry while it has spent no more than the budget: one that has
// spent the whole budget before its last entry completes, one unit more stops.
TEST(ReadingBounds, AWalkSpendsItsWholeBudgetAndNoUnitMore) {
  const auto spentBeforeTheMaker = [](std::uint32_t shift) {
    TextList list;
    ReadingCost cost;
    EXPECT_TRUE(ReadExifBytes(WalkOfTitles(shift, 12), list, ".", cost));
    return cost.work;
  };
  constexpr std::uint32_t kFirstShift = 20001;  // the zero byte within the last title's 40,000
  const std::int64_t shift = kFirstShift + spentBeforeTheMaker(kFirstShift) - kWorkBudget;
  ASSERT_GE(shift, kFirstShift);
  ASSERT_LE(shift, 60000);
  ASSERT_EQ(spentBeforeTheMaker(static_cast<std::uint32_t>(shift)), kWorkBudget);

  const struct {
    std::int64_t spent;
    bool complete;
  } cases[] = {{kWorkBudget, true}, {kWorkBudget + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("spent before the last entry: " + std::to_string(c.spent));
    TextList list;
    const auto shifted = static_cast<std::uint32_t>(shift - (c.spent - kWorkBudget));
    EXPECT_EQ(ReadExifBytes(WalkOfTitles(shifted, 13), list, "."), c.complete);
    ASSERT_EQ(list.ListCount(), c.complete ? 13 : 12);
    EXPECT_EQ(list.List(list.ListCount() - 1) == "Manufacturer of image input equipment = Z", c.complete);
  }
}

// Each number written or read back is charged its price, so that a walk of
// numbers alone writes no more lines than the budget buys at that price.
TEST(ReadingBounds, NumbersArePricedAtTheirCost) {
  for (const test::WorstCase& c : test::WorstCases()) {
    if (c.name != "slow_numbers") continue;
    TextList list;
    EXPECT_FALSE(ReadExifBytes(c.bytes, list, "."));
    // Each line: an entry's share, a double written and read back by its description.
    EXPECT_LE(list.ListCount(), kWorkBudget / (kEntryWork + 2 * kNumberWork) + 1);
    EXPECT_GT(list.ListCount(), kWorkBudget / (kEntryWork + 2 * kNumberWork + 200));
  }
}

// The head of a photo before gigabytes of zeros, sparse on disk: read at once.
TEST(ReadingBounds, RegressionAHugeFileOfZerosIsNotScannedToItsEnd) {
  test::TempFolder folder;
  const fs::path path = folder.path() / "huge.jpg";
  test::WriteFile(path, Bytes({0xFF, 0xD8}) + JfifSegment());
  std::error_code error;
  fs::resize_file(path, std::uintmax_t{5} << 30, error);
  if (error) GTEST_SKIP() << "no sparse file of 5 GiB here: " << error.message();
  { std::ofstream(path, std::ios::binary | std::ios::in | std::ios::ate).seekp(-2, std::ios::end) << "\xFF\xD9"; }
  TextList list;
  ReadingCost cost;
  EXPECT_FALSE(ReadExif(path.string(), list, ".", cost));
  EXPECT_EQ(list.List(0), kNoExif);
  EXPECT_LE(cost.scanned, 64);
}

TEST(ReadingBounds, NoSamplePhotoComesNearTheBounds) {
  const auto files = test::SamplePhotos();
  if (files.empty()) GTEST_SKIP() << test::NoSamplePhotos();
  ReadingCost most;
  std::string heaviest;
  for (const fs::path& file : files) {
    TextList list;
    ReadingCost cost;
    ReadExif(file.string(), list, ".", cost);
    if (cost.work > most.work) heaviest = file.filename().string();
    most.work = std::max(most.work, cost.work);
    most.scanned = std::max(most.scanned, cost.scanned);
  }
  std::printf("sample photos: at most %lld work units (%.1f%% of the budget, %s), scan to offset %lld (%.1f%%)\n",
              static_cast<long long>(most.work), 100.0 * static_cast<double>(most.work) / kWorkBudget, heaviest.c_str(),
              static_cast<long long>(most.scanned), 100.0 * static_cast<double>(most.scanned) / kMaxScanDistance);
  EXPECT_LT(most.work, kWorkBudget / 4);
  EXPECT_LT(most.scanned, kMaxScanDistance / 4);
}

}  // namespace
}  // namespace ordalis
