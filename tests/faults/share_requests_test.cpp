// A photo's head on a share, as root, through the layer counting each request
// the kernel sends: one lookup, one open, one read, and the file's attributes
// asked by the reader only where its reading needs more than the head; and
// lookups in one folder that do not wait for each other.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "exif/photo_head.h"
#include "exif/read_exif.h"
#include "support/faulty_device.h"
#include "support/file_helpers.h"
#include "support/jpeg_builder.h"
#include "support/wait.h"
#include "support/worst_cases.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;
using test::DeviceMode;
using test::FaultyDevice;

// The kernel's requests of each type while `run` ran.
template <typename Run>
std::map<std::string, std::uint64_t> RequestsOf(const bench::ModelledDevice& device, Run run) {
  const bench::DeviceCounters before = device.Counters();
  run();
  return (device.Counters() - before).requests;
}

TEST(ShareRequests, AHeadAsksItsFileOnlyWhatItsReadingNeeds) {
  if (const std::string why = FaultyDevice::CannotStart(); !why.empty()) GTEST_SKIP() << why;
  bench::ModelledDevice device(DeviceMode::kLayer, {});
  ASSERT_EQ(device.Failure(), "");
  const std::string tiff = test::Tiff(ByteOrder::Intel, {{{0x0132, 2, 20, std::string("2009:09:05 12:00:00\0", 20)}}});
  const fs::path within = device.Folder() / "within.jpg";
  const fs::path past = device.Folder() / "past.jpg";
  // Laid out beside the layer, so that nothing of them is in memory yet.
  test::WriteFile(device.Backing() / within.filename(), test::Jpeg(test::ExifSegment(tiff)) + std::string(200'000, '\0'));
  test::WriteFile(device.Backing() / past.filename(), test::Jpeg(test::worst::SegmentsUpTo(100'000) + test::ExifSegment(tiff)) + std::string(200'000, '\0'));

  PhotoHead head;
  const auto inHead = RequestsOf(device, [&] { head.Read(within.string()); });
  ASSERT_TRUE(head.Opened());
  ASSERT_FALSE(head.Identity());
  const auto pastHead = RequestsOf(device, [&] { head.Read(past.string()); });
  ASSERT_TRUE(head.Identity());
  for (const auto* requests : {&inHead, &pastHead}) {
    EXPECT_EQ(requests->at("lookup"), 1u);
    EXPECT_EQ(requests->at("open"), 1u);
    EXPECT_EQ(requests->at("read"), 1u) << "the head comes in one read";
  }
  // The kernel asks the attributes of its own before a read; the reader asks
  // them only for the file whose reading goes past the head.
  EXPECT_EQ(inHead.at("getattr") + 1, pastHead.at("getattr"));

  // Read past the head, the file is the one whose head was read.
  TextList list;
  ReadExif(head, list, ".");
  ASSERT_GT(list.ListCount(), 0);
  EXPECT_NE(std::string(list.List(list.ListCount() - 1)).find("2009:09:05"), std::string::npos);
}

// As a kernel NFS or SMB client does, the share model lets a name be looked up
// while another lookup in the same folder waits on the medium.
TEST(ShareRequests, LookupsInOneFolderDoNotWaitForEachOther) {
  if (const std::string why = FaultyDevice::CannotStart(); !why.empty()) GTEST_SKIP() << why;
  FaultyDevice device(DeviceMode::kLayer);
  ASSERT_EQ(device.Failure(), "");
  test::WriteFile(device.Backing() / "a.jpg", "a");
  test::WriteFile(device.Backing() / "b.jpg", "b");
  ASSERT_EQ(device.Hold("getattr", "/a.jpg"), "");
  std::thread held([&] {
    struct stat info {};
    ::stat((device.Folder() / "a.jpg").c_str(), &info);
  });
  ASSERT_TRUE(device.AwaitHeld("getattr"));
  std::atomic<bool> looked{false};
  std::thread other([&] {
    struct stat info {};
    looked = ::stat((device.Folder() / "b.jpg").c_str(), &info) == 0;
  });
  EXPECT_TRUE(test::Eventually([&] { return looked.load(); })) << "the lookup of b.jpg waited for that of a.jpg";
  ASSERT_EQ(device.Release(), "");
  held.join();
  other.join();
}

}  // namespace
}  // namespace ordalis
