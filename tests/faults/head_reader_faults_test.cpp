// The sort run's reader of heads on a sick device, as root, through the fault
// layer: one photo's read held does not hold the reads of the others; a read
// that fails, or a device gone, gives a head short of its bytes, read as the
// plain reading reads the file, and never a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "exif/head_reader.h"
#include "exif/read_exif.h"
#include "support/faulty_device.h"
#include "support/file_helpers.h"
#include "support/jpeg_builder.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;
using test::DeviceCosts;
using test::DeviceMode;
using test::FaultyDevice;

constexpr int kPhotos = 12;

std::vector<std::string> LayPhotos(const fs::path& folder) {
  fs::create_directories(folder);
  std::vector<std::string> photos;
  for (int k = 0; k < kPhotos; ++k) {
    const std::string date = "2009:09:" + std::to_string(10 + k) + " 10:00:00";
    const std::string tiff = test::Tiff(ByteOrder::Intel, {{{0x0132, 2, 20, date + '\0'}}});
    const fs::path path = folder / ("IMG_" + std::to_string(100 + k) + ".jpg");
    test::WriteFile(path, test::Jpeg(test::ExifSegment(tiff)) + std::string(200'000, static_cast<char>(k)));
    photos.push_back(path.string());
  }
  return photos;
}

// The reading of a head, as the sort run makes it.
std::vector<std::string> Reading(const PhotoHead& head) {
  TextList lines;
  ReadingCost cost;
  ReadExif(head, lines, ".", cost);
  std::vector<std::string> texts;
  for (int i = 0; i < lines.ListCount(); ++i) texts.emplace_back(lines.List(i));
  return texts;
}

std::vector<std::string> Reading(const std::string& path) {
  TextList lines;
  ReadingCost cost;
  ReadExif(path, lines, ".", cost);
  std::vector<std::string> texts;
  for (int i = 0; i < lines.ListCount(); ++i) texts.emplace_back(lines.List(i));
  return texts;
}

TEST(HeadReaderFaults, OnePhotoHeldHoldsNoOtherRead) {
  if (const std::string why = FaultyDevice::CannotStart(); !why.empty()) GTEST_SKIP() << why;
  FaultyDevice device(DeviceMode::kLayer, DeviceCosts{.read_milliseconds = 1});
  ASSERT_EQ(device.Failure(), "");
  const std::vector<std::string> photos = LayPhotos(device.Folder());
  // Read once beside the device, so that what is compared is not read through it.
  std::vector<std::vector<std::string>> plain;
  for (const std::string& photo : photos) {
    plain.push_back(Reading((device.Backing() / fs::path(photo).filename()).string()));
  }
  ASSERT_EQ(device.Hold("read", device.LayerPath(photos[3])), "");
  const auto readsBefore = device.Counter("read_requests");
  HeadReader reader(photos, ReadAheadLimits{.inFlight = 4, .heads = kPhotos});
  ASSERT_TRUE(device.AwaitHeld("read"));
  // Every other head is read while the fourth's read waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (device.Counter("read_requests") - readsBefore < kPhotos - 1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(device.Counter("read_requests") - readsBefore, static_cast<unsigned long long>(kPhotos - 1))
      << "the reads after the held one waited for it";
  for (int k = 0; k < 3; ++k) {
    const PhotoHead* head = reader.Next();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(Reading(*head), plain[static_cast<std::size_t>(k)]);
  }
  ASSERT_EQ(device.Release(), "");
  for (std::size_t k = 3; k < photos.size(); ++k) {
    const PhotoHead* head = reader.Next();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->Path(), photos[k]);
    EXPECT_EQ(Reading(*head), plain[k]) << photos[k];
  }
  EXPECT_EQ(reader.Next(), nullptr);
}

// A head whose read failed is read as the plain reading reads the file on the
// same sick device: what one tells, the other tells.
struct ReadFault {
  const char* name;
  const char* line;  // "%photo" stands for the fourth photo
  bool gone;
};

void PrintTo(const ReadFault& fault, std::ostream* out) { *out << fault.name; }

class HeadReaderFault : public testing::TestWithParam<ReadFault> {};

TEST_P(HeadReaderFault, EveryHeadIsHandedOutAndReadAsTheFile) {
  if (const std::string why = FaultyDevice::CannotStart(); !why.empty()) GTEST_SKIP() << why;
  const ReadFault& fault = GetParam();
  FaultyDevice device(DeviceMode::kLayer);
  ASSERT_EQ(device.Failure(), "");
  const std::vector<std::string> photos = LayPhotos(device.Folder());
  if (fault.gone) {
    device.Gone();
  } else {
    std::string line = fault.line;
    line.replace(line.find("%photo"), 6, device.LayerPath(photos[3]));
    ASSERT_EQ(device.Set(line), "");
  }
  std::atomic<bool> done{false};
  std::vector<std::vector<std::string>> heads;
  std::thread run([&] {
    HeadReader reader(photos);
    while (const PhotoHead* head = reader.Next()) heads.push_back(Reading(*head));
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(done) << "the reader hangs on a failing device";
  run.join();
  ASSERT_EQ(heads.size(), photos.size());
  for (std::size_t k = 0; k < photos.size(); ++k) EXPECT_EQ(heads[k], Reading(photos[k])) << photos[k];
  if (!fault.gone) {
    EXPECT_NE(heads[3], Reading((device.Backing() / fs::path(photos[3]).filename()).string()))
        << "the failing read was never met: the row shows nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, HeadReaderFault,
                         testing::Values(ReadFault{"FailsFromItsFirstByte", "eio %photo 0", false},
                                         ReadFault{"FailsWithinItsHead", "eio %photo 100", false},
                                         ReadFault{"DeviceGone", "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ordalis
