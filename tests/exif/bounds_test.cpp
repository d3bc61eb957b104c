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
// a whole segment decoded into hex, described and written.
constexpr std::int64_t kOneEntryAtMost = kEntryWork + 65536 * 9;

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
