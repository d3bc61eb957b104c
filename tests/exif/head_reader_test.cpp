// Reading ahead: every head handed out in the list's order and read exactly as
// the plain reading reads its file, whatever the file; a reader that stops at
// once and holds no more heads and files than its bound; a read held by its
// device, which holds neither the reader's owner nor its end; a read that fails
// by an exception; a file that moves between its head's read and its reading.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "exif/head_reader.h"
#include "exif/read_exif.h"
#include "support/file_helpers.h"
#include "support/held_fifo.h"
#include "support/jpeg_builder.h"
#include "support/sample_photos.h"
#include "support/temp_folder.h"
#include "support/wait.h"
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
  paths.push_back("/dev/null");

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
  HeadReader reader(paths, ReadAheadLimits{.inFlight = 3, .heads = 5, .mostInFlight = 3});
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

// A head's file asked for its identity only where the reading will need bytes
// past the head: on a share, each question is a round trip.
TEST(PhotoHead, TakesTheFilesIdentityOnlyWhereTheReadingNeedsMore) {
  struct Case {
    const char* name;
    std::string bytes;
    bool identity;
  };
  const std::string tiff = test::Tiff(ByteOrder::Intel, {{{0x0132, 2, 20, std::string("2009:09:05 12:00:00\0")}}});
  const std::vector<Case> cases = {
      {"exif_first_of_a_long_file", test::Jpeg(test::ExifSegment(tiff)) + std::string(200'000, '\0'), false},
      {"exif_ending_within_the_head", PhotoWithExifAt(60'000, "2009:09:05 12:00:00"), false},
      {"exif_ending_past_the_head", PhotoWithExifAt(65'500, "2009:09:05 12:00:00"), true},
      {"exif_starting_past_the_head", PhotoWithExifAt(200'000, "2009:09:05 12:00:00"), true},
      {"short_file", test::Jpeg(test::ExifSegment(tiff)), false},
      {"not_a_jpeg", std::string(200'000, 'x'), false},
  };
  test::TempFolder folder;
  PhotoHead head;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (folder.path() / c.name).string();
    test::WriteFile(path, c.bytes);
    head.Read(path);
    ASSERT_TRUE(head.Opened());
    EXPECT_EQ(head.Identity().has_value(), c.identity);
    EXPECT_EQ(head.Whole(), c.bytes.size() <= PhotoHead::kSize);
    ExpectSameReading(head, path);
  }
}

// A head holds every byte its reading needs, from the page cache as from the
// medium, unless it took its file's identity to read the rest: the file
// removed once its head is read, the reading is still that of its bytes.
TEST(PhotoHead, HoldsAllItsReadingNeedsOrKnowsItsFile) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const fs::path& photo : test::SamplePhotos()) files.emplace_back(photo.filename().string(), test::ReadFile(photo));
  for (const test::WorstCase& c : test::WorstCases()) files.emplace_back(c.name, c.bytes);
  for (const std::int64_t at : {std::int64_t{3'000}, std::int64_t{4'090}, std::int64_t{60'000}, std::int64_t{65'500}}) {
    files.emplace_back("exif_at_" + std::to_string(at), PhotoWithExifAt(at, "2009:09:05 12:00:00"));
  }
  test::TempFolder folder;
  PhotoHead head;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = (folder.path() / name).string();
    test::WriteFile(path, bytes);
    head.Read(path);
    fs::remove(path);
    if (head.Identity()) continue;
    TextList fromHead;
    TextList fromBytes;
    EXPECT_EQ(ReadExif(head, fromHead, "."), ReadExifBytes(bytes, fromBytes, "."));
    ASSERT_EQ(fromHead.ListCount(), fromBytes.ListCount());
    for (int i = 0; i < fromBytes.ListCount(); ++i) EXPECT_EQ(fromHead.List(i), fromBytes.List(i));
  }
}

// A FIFO that a writer keeps full is neither waited on nor read: its bytes
// stay for whoever they were meant for.
TEST(PhotoHead, NeverReadsAFifo) {
  test::TempFolder folder;
  const std::string path = (folder.path() / "fifo.jpg").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int fifo = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const std::string sent = "\xFF\xD8\xFF\xE1 bytes for another reader";
  ASSERT_EQ(::write(fifo, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  PhotoHead head;
  head.Read(path);
  EXPECT_FALSE(head.Opened());
  EXPECT_TRUE(head.Bytes().empty());
  std::string left(sent.size() + 1, '\0');
  EXPECT_EQ(::read(fifo, left.data(), left.size()), static_cast<ssize_t>(sent.size()));
  ::close(fifo);
}

// Its threads are let go, not waited for: they end soon after, once they see the stop.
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
  EXPECT_TRUE(test::Eventually([&] { return CountIn("/proc/self/task") == threadsBefore; }));
  EXPECT_TRUE(test::Eventually([&] { return CountIn("/proc/self/fd") == filesBefore; }));
}

// For a caller that waits anyway, heads the page cache holds are read on the
// caller's thread: no thread starts while they come from memory, and the
// threads start at the first head from the medium (a stand-in read stands for
// one), then read ahead of the caller.
TEST(HeadReader, ReadsWarmHeadsOnItsCallerUntilOneComesFromTheMedium) {
  test::TempFolder folder;
  std::vector<std::string> paths;
  for (int i = 0; i < 20; ++i) {
    paths.push_back((folder.path() / (std::to_string(i) + ".jpg")).string());
    test::WriteFile(paths.back(), PhotoWithExifAt(100 + 1'000 * i, "2009:09:05 12:00:00"));
  }
  // A thread made and ended first: a thread checker starts one of its own with
  // the process's first, which must not count as the reader's.
  std::thread([] {}).join();
  const int threadsBefore = CountIn("/proc/self/task");
  {
    HeadReader reader(paths, ReadAheadLimits{.warmOnCaller = true});
    for (const std::string& path : paths) {
      SCOPED_TRACE(path);
      const PhotoHead* head = reader.Next();
      ASSERT_NE(head, nullptr);
      if (!head->FromMemory()) GTEST_SKIP() << "this file system's page cache cannot be read without waiting";
      EXPECT_EQ(head->Path(), path);
      ExpectSameReading(*head, path);
      EXPECT_EQ(CountIn("/proc/self/task"), threadsBefore);
    }
    EXPECT_EQ(reader.Next(), nullptr);
  }
  std::atomic<int> read{0};
  HeadReader reader(paths, ReadAheadLimits{.inFlight = 4, .heads = 8, .warmOnCaller = true}, std::nullopt,
                    [&read](PhotoHead& head, const std::string& path) {
                      ++read;
                      head.Read(path);
                    });
  ASSERT_NE(reader.Next(), nullptr);
  EXPECT_EQ(CountIn("/proc/self/task") - threadsBefore, 4);
  EXPECT_TRUE(test::Eventually([&] { return read == 1 + 8; })) << "the threads read ahead, as far as the heads allow";
  for (std::size_t i = 1; i < paths.size(); ++i) {
    const PhotoHead* head = reader.Next();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->Path(), paths[i]);
  }
  EXPECT_EQ(reader.Next(), nullptr);
}

// The next photo once read, asked for without waiting until it comes; none
// after ten seconds.
const HeadReader::Photo* TakeNext(HeadReader& reader) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (const HeadReader::Photo* photo = reader.TryNext()) return photo;
    if (std::chrono::steady_clock::now() > deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Photos named 0.jpg, 1.jpg, ... of which those named in `held` wait on the
// FIFO until it is released, as a read from a device that does not answer.
struct HeldFolder {
  explicit HeldFolder(int count) : fifo(std::make_shared<test::HeldFifo>(folder.path() / "device")) {
    for (int i = 0; i < count; ++i) {
      paths.push_back((folder.path() / (std::to_string(i) + ".jpg")).string());
      test::WriteFile(paths.back(), PhotoWithExifAt(100, "2009:09:05 12:00:00"));
    }
  }
  HeadReader::ReadHead Holding(std::vector<std::string> held) const {
    return [fifo = fifo, held = std::move(held)](PhotoHead& head, const std::string& path) {
      if (std::find(held.begin(), held.end(), path) != held.end()) fifo->Hold();
      head.Read(path);
    };
  }
  test::TempFolder folder;
  std::shared_ptr<test::HeldFifo> fifo;
  std::vector<std::string> paths;
};

// By default, 16 reads in flight, as a share needs, within 64 heads of memory:
// held reads show how many go at once, one held read how far the others run ahead.
TEST(HeadReader, ByDefaultSixteenReadsInFlightWithinSixtyFourHeads) {
  constexpr int kInFlight = 16;
  constexpr int kHeads = 64;
  HeldFolder photos(3 * kHeads);
  ASSERT_TRUE(photos.fifo->Made());
  {
    const int threadsBefore = CountIn("/proc/self/task");
    HeadReader reader(photos.paths, ReadAheadLimits{}, std::nullopt, photos.Holding(photos.paths));
    EXPECT_EQ(CountIn("/proc/self/task") - threadsBefore, kInFlight);
    EXPECT_TRUE(test::Eventually([&] { return photos.fifo->holding == kInFlight; }));
    EXPECT_EQ(reader.TryNext(), nullptr);
    EXPECT_EQ(photos.fifo->holding, kInFlight);
    photos.fifo->Release();
  }
  std::atomic<int> started{0};
  auto fifo = std::make_shared<test::HeldFifo>(photos.folder.path() / "device2");
  ASSERT_TRUE(fifo->Made());
  const auto heldFirst = [&started, fifo, first = photos.paths[0]](PhotoHead& head, const std::string& path) {
    ++started;
    if (path == first) fifo->Hold();
    head.Read(path);
  };
  HeadReader reader(photos.paths, ReadAheadLimits{}, std::nullopt, heldFirst);
  // The others are read while the first waits, as far as the heads allow.
  ASSERT_TRUE(test::Eventually([&] { return started == kHeads && fifo->holding == 1; }));
  fifo->Release();
  for (std::size_t i = 0; i < photos.paths.size(); ++i) ASSERT_NE(reader.Next(), nullptr);
  EXPECT_EQ(reader.MostHeld(), kHeads);
}

// Where reads wait long, twice as many are tried in flight: kept where each
// read waits on its own, as a share's round trips; given back where they wait
// on each other, as on a medium that serves one read at a time. Reads that come
// back at once never try more.
TEST(HeadReader, TriesMoreReadsInFlightAndKeepsThemOnlyWhereTheyComeFaster) {
  HeldFolder photos(200);
  std::mutex medium;
  struct Case {
    const char* name;
    std::chrono::milliseconds wait;
    bool oneAtATime;
    bool tried;  // 8 in flight at some time, else at most 4
    bool kept;   // 8 in flight over the last 40 reads, else at most 4
  };
  const std::vector<Case> cases = {
      {"a share", std::chrono::milliseconds(20), false, true, true},
      {"one read at a time", std::chrono::milliseconds(5), true, true, false},
      {"at once", std::chrono::milliseconds(0), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex seenMutex;
    std::vector<int> seen;  // reads in flight as each began
    std::atomic<int> now{0};
    const auto read = [&](PhotoHead& head, const std::string& path) {
      {
        const std::lock_guard lock(seenMutex);
        seen.push_back(++now);
      }
      if (c.oneAtATime) {
        const std::lock_guard lock(medium);
        std::this_thread::sleep_for(c.wait);
      } else {
        std::this_thread::sleep_for(c.wait);
      }
      head.Read(path);
      --now;
    };
    {
      HeadReader reader(photos.paths, ReadAheadLimits{.inFlight = 4, .heads = 16, .mostInFlight = 8}, std::nullopt,
                        read);
      for (std::size_t i = 0; i < photos.paths.size(); ++i) ASSERT_NE(reader.Next(), nullptr);
    }
    const std::lock_guard lock(seenMutex);
    ASSERT_EQ(seen.size(), photos.paths.size());
    const int most = *std::max_element(seen.begin(), seen.end());
    const int mostAtLast = *std::max_element(seen.end() - 40, seen.end());
    if (c.tried) {
      EXPECT_EQ(most, 8);
    } else {
      EXPECT_LE(most, 4);
    }
    if (c.kept) {
      EXPECT_EQ(mostAtLast, 8);
    } else {
      EXPECT_LE(mostAtLast, 4);
    }
  }
}

// The photo whose read is held is not handed out, and whoever asks does not
// wait; the reader's end does not wait either. Released, the held thread ends.
TEST(HeadReader, AHeldReadHoldsNeitherItsOwnerNorItsEnd) {
  const int threadsBefore = CountIn("/proc/self/task");
  HeldFolder photos(4);
  ASSERT_TRUE(photos.fifo->Made());
  auto reader = std::make_unique<HeadReader>(photos.paths, ReadAheadLimits{}, ".", photos.Holding({photos.paths[1]}));
  const HeadReader::Photo* first = TakeNext(*reader);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->head.Path(), photos.paths[0]);
  EXPECT_GT(first->metadata.ListCount(), 0);
  ASSERT_TRUE(test::Eventually([&] { return photos.fifo->holding == 1; }));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(reader->TryNext(), nullptr) << "the held photo is not handed out";
  ASSERT_NE(reader->Upcoming(), nullptr);
  EXPECT_EQ(*reader->Upcoming(), photos.paths[1]);

  // Ended on a thread of the test's, so that a wait fails the test rather than hanging it.
  std::atomic<bool> ended{false};
  std::thread([&reader, &ended] {
    reader.reset();
    ended = true;
  }).detach();
  EXPECT_TRUE(test::Eventually([&] { return ended.load(); }));
  EXPECT_EQ(photos.fifo->holding, 1) << "the read is still held";

  photos.fifo->Release();
  EXPECT_TRUE(test::Eventually([&] { return CountIn("/proc/self/task") == threadsBefore; }));
}

// Read again and again while a read is held, as a user who starts a run anew
// over a photo that does not answer: the threads stay within their bound, and
// every reader made meanwhile still reads the photos it can.
TEST(HeadReader, ReadersMadeWhileReadsAreHeldStayWithinTheThreadsBound) {
  const int threadsBefore = CountIn("/proc/self/task");
  HeldFolder photos(3);
  ASSERT_TRUE(photos.fifo->Made());
  const auto held = photos.Holding({photos.paths[0]});
  // Held reads, counted exactly: a thread let go is counted out just before
  // it ends, so the system's own count may be a thread or two above for a moment.
  int most = 0;
  for (int i = 0; i < 3 * HeadReader::kMostThreads; ++i) {
    HeadReader reader(photos.paths, ReadAheadLimits{}, ".", held);
    EXPECT_EQ(reader.TryNext(), nullptr);
    most = std::max(most, photos.fifo->holding.load());
  }
  EXPECT_GT(most, 1) << "readers made anew read the held photo again";
  EXPECT_LE(most, HeadReader::kMostThreads);

  photos.fifo->Release();
  HeadReader reader(photos.paths, ReadAheadLimits{}, ".");
  for (const std::string& path : photos.paths) {
    const HeadReader::Photo* photo = TakeNext(reader);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->head.Path(), path);
  }
  EXPECT_TRUE(test::Eventually([&] { return CountIn("/proc/self/task") == threadsBefore; }));
}

// A read that fails by an exception is that photo's alone: it reads as a file
// that cannot be opened, and the others as they are.
TEST(HeadReader, AReadThatThrowsReadsAsAFileThatCannotBeOpened) {
  HeldFolder photos(3);
  const auto throwing = [bad = photos.paths[1]](PhotoHead& head, const std::string& path) {
    head.Read(path);
    if (path == bad) throw std::bad_alloc();
  };
  HeadReader reader(photos.paths, ReadAheadLimits{}, ".", throwing);
  for (std::size_t i = 0; i < photos.paths.size(); ++i) {
    const HeadReader::Photo* photo = TakeNext(reader);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(photo->head.Opened(), i != 1);
    EXPECT_EQ(photo->metadata.ListCount() == 0, i == 1);
  }
  HeadReader waiting(photos.paths, ReadAheadLimits{1, 1}, std::nullopt, throwing);
  for (std::size_t i = 0; i < photos.paths.size(); ++i) {
    const PhotoHead* head = waiting.Next();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->Opened(), i != 1);
  }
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
