// Reading ahead: every head handed out in the list's order and read exactly as
// the plain reading reads its file, whatever the file; a reader that stops at
// once and holds no more heads and files than its bound; a file that moves
// between its head's read and its reading.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "exif/head_reader.h"
#include "exif/read_exif.h"
#include "support/file_helpers.h"
#include "support/jpeg_builder.h"
#include "support/sample_photos.h"
#include "support/temp_folder.h"
#include "support/worst_cases.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;

// How many entries a folder of /proc/self holds: the open files or the threads.
int CountIn(const char* folder) {
  int count = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) ++count;
  return count;
}

// A dated photo whose Exif segment starts at `at`, past a comment that fills the file to there.
std::string PhotoWithExifAt(std::int64_t at, std::string_view date) {
  const std::string tiff = test::Tiff(ByteOrder::Intel, {{{0x0132, 2, 20, std::string(date) + '\0'}}});
  return test::Jpeg(test::worst::SegmentsUpTo(at) + test::ExifSegment(tiff)) + std::string(200'000, '\0');
}

void ExpectSameReading(const PhotoHead& head, const std::string& path) {
  TextList fromHead;
  TextList fromFile;
  ReadingCost headCost;
  ReadingCost fileCost;
  EXPECT_EQ(ReadExif(head, fromHead, ".", headCost), ReadExif(path, fromFile, ".", fileCost));
  EXPECT_EQ(headCost.work, fileCost.work);
  EXPECT_EQ(headCost.scanned, fileCost.scanned);
  ASSERT_EQ(fromHead.ListCount(), fromFile.ListCount());
  for (int i = 0; i < fromFile.ListCount(); ++i) {
    EXPECT_EQ(fromHead.List(i), fromFile.List(i));
    EXPECT_EQ(fromHead.ItemData(i), fromFile.ItemData(i));
  }
}

TEST(HeadReader, ReadsEveryFileAsThePlainReading) {
  test::TempFolder folder;
  std::vector<std::string> paths;
  for (const fs::path& photo : test::SamplePhotos()) paths.push_back(photo.string());
  for (const test::WorstCase& c : test::WorstCases()) {
    paths.push_back((folder.path() / c.name).string());
    test::WriteFile(paths.back(), c.bytes);
  }
  // Files whose Exif segment ends just within the head, just past it, and far past it.
  for (const std::int64_t at : {std::int64_t{60'000}, std::int64_t{65'500}, std::int64_t{200'000}}) {
    paths.push_back((folder.path() / ("exif_at_" + std::to_string(at))).string());
    test::WriteFile(paths.back(), PhotoWithExifAt(at, "2009:09:05 12:00:00"));
  }
  // Neither opened nor waited on: a FIFO, a folder, a missing file; an empty file.
  paths.push_back((folder.path() / "fifo").string());
  ASSERT_EQ(::mkfifo(paths.back().c_str(), 0600), 0);
  paths.push_back(folder.path().string());
  paths.push_back((folder.path() / "missing.jpg").string());
  paths.push_back((folder.path() / "empty.jpg").string());
  test::WriteFile(paths.back(), "");
  paths.push_back("/dev/zero");

  HeadReader reader(paths);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    ASSERT_NE(reader.Upcoming(), nullptr);
    EXPECT_EQ(*reader.Upcoming(), path);
    const PhotoHead* head = reader.Next();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->Path(), path);
    ExpectSameReading(*head, path);
  }
  EXPECT_EQ(reader.Upcoming(), nullptr);
  EXPECT_EQ(reader.Next(), nullptr);
}

TEST(HeadReader, HoldsNoMoreHeadsNorFilesThanItsBound) {
  test::TempFolder folder;
  std::vector<std::string> paths;
  for (int i = 0; i < 60; ++i) {
    paths.push_back((folder.path() / (std::to_string(i) + ".jpg")).string());
    test::WriteFile(paths.back(), PhotoWithExifAt(70'000, "2009:09:05 12:00:00"));
  }
  const int filesBefore = CountIn("/proc/self/fd");
  HeadReader reader(paths, ReadAheadLimits{3, 5});
  int mostFiles = 0;
  for (int i = 0; i < 60; ++i) {
    // A slow reading: the readers run ahead as far as they may. Waited on with a
    // deadline, so that a reader that never gets there fails rather than hangs.
    if (i % 10 == 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (reader.MostHeld() < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    }
    mostFiles = std::max(mostFiles, CountIn("/proc/self/fd") - filesBefore);
    ASSERT_NE(reader.Next(), nullptr);
  }
  EXPECT_EQ(reader.MostHeld(), 5);
  // Only the reads in flight hold files open; the listing of /proc/self/fd
  // holds one more of its own.
  EXPECT_LE(mostFiles, 3 + 1);
}

TEST(HeadReader, StopsAtOnceLeavingNoThread) {
  test::TempFolder folder;
  std::vector<std::string> paths;
  for (int i = 0; i < 500; ++i) {
    paths.push_back((folder.path() / (std::to_string(i) + ".jpg")).string());
    test::WriteFile(paths.back(), PhotoWithExifAt(100, "2009:09:05 12:00:00"));
  }
  const int threadsBefore = CountIn("/proc/self/task");
  const int filesBefore = CountIn("/proc/self/fd");
  {
    HeadReader reader(paths);
    for (int i = 0; i < 3; ++i) ASSERT_NE(reader.Next(), nullptr);
  }
  EXPECT_EQ(CountIn("/proc/self/task"), threadsBefore);
  EXPECT_EQ(CountIn("/proc/self/fd"), filesBefore);
}

// A file that moves once its head is read: read as it stood then while its head
// holds all the reading needs, and again from its name once its reading needs more.
struct MovedFile {
  const char* name;
  std::int64_t exifAt;  // where the Exif segment starts: within the head or past it
  bool removed;         // removed, or rewritten in place with another date
  const char* date;     // the date that the reading shows
};

class HeadReaderMoved : public testing::TestWithParam<MovedFile> {};

TEST_P(HeadReaderMoved, GivesAClearReading) {
  const MovedFile& c = GetParam();
  test::TempFolder folder;
  const std::string path = (folder.path() / "photo.jpg").string();
  test::WriteFile(path, PhotoWithExifAt(c.exifAt, "2001:01:01 00:00:00"));
  PhotoHead head;
  head.Read(path);
  ASSERT_TRUE(head.Opened());
  if (c.removed) {
    fs::remove(path);
  } else {
    // Another date at another place, so that the old head and the new file
    // put together would read neither; another length, so that the move shows
    // whatever the clock's grain.
    test::WriteFile(path, PhotoWithExifAt(c.exifAt - 40'000 > 0 ? c.exifAt - 40'000 : c.exifAt, "2002:02:02 00:00:00") + "x");
  }
  TextList list;
  ReadExif(head, list, ".");
  ASSERT_GT(list.ListCount(), 0);
  const std::string last(list.List(list.ListCount() - 1));
  if (*c.date == '\0') {
    EXPECT_EQ(last, kNotJpeg);
  } else {
    EXPECT_NE(last.find(c.date), std::string::npos) << last;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, HeadReaderMoved,
    testing::Values(MovedFile{"RemovedWithinTheHead", 100, true, "2001:01:01"},
                    MovedFile{"RewrittenWithinTheHead", 100, false, "2001:01:01"},
                    MovedFile{"RemovedPastTheHead", 100'000, true, ""},
                    MovedFile{"RewrittenPastTheHead", 100'000, false, "2002:02:02"}),
    [](const testing::TestParamInfo<MovedFile>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ordalis
