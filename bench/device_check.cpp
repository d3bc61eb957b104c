// Checks the slow device model against what it promises, and measures what a
// batch of copies costs it made durable five ways: the layer read cold
// (latency, overlap, the page cache dropped), then on an ext4 and an exFAT
// stick at 20 MB/s and 0, 10 and 30 ms per flush, 50 files of 300 KB each
//   each:  written then fdatasync'd, one after the other;
//   syncfs: all written, then one syncfs;
//   range: all written, sync_file_range(WRITE) on all, then fdatasync of each;
//   syncfs+1: all written, one syncfs, then an fdatasync of the last file, which
//     sends a flush where syncfs sends none;
//   paced: each started on its way to the device once written, the one before
//     it awaited meanwhile, then one syncfs once all are taken: ext4 then
//     commits its journal once, where a syncfs that meets data on its way
//     commits it twice.
// It prints the flush requests the device received and the time, min and median
// of the rounds, which run interleaved.
// Usage (root): ordalis_device_check [ROUNDS]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "modelled_device.h"
#include "rounds.h"

namespace {

namespace fs = std::filesystem;
using namespace ordalis::bench;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 50;
constexpr std::size_t kFileBytes = 300'000;
constexpr std::size_t kHead = 64 << 10;

bool failed = false;
void Expect(bool holds, const char* what) {
  if (!holds) {
    std::printf("  FAILED: %s\n", what);
    failed = true;
  }
}

// Reads the first 64 KiB of each file, with `in_flight` readers at once.
void ReadHeads(const std::vector<fs::path>& files, int in_flight) {
  std::vector<std::thread> readers;
  for (int reader = 0; reader < in_flight; ++reader) {
    readers.emplace_back([&, reader] {
      std::vector<char> buffer(kHead);
      for (std::size_t i = static_cast<std::size_t>(reader); i < files.size(); i += static_cast<std::size_t>(in_flight)) {
        const int fd = ::open(files[i].c_str(), O_RDONLY);
        if (fd < 0) continue;
        if (::pread(fd, buffer.data(), buffer.size(), 0) < 0) std::perror("pread");
        ::close(fd);
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
}

void CheckLayer() {
  constexpr double kLatency = 5;
  ModelledDevice device(DeviceMode::kLayer, {0, 0, kLatency});
  if (!device.Failure().empty()) {
    std::printf("layer: skipped: %s\n", device.Failure().c_str());
    return;
  }
  constexpr int kCount = 64;
  std::vector<fs::path> files;
  const std::string bytes(kFileBytes, 'x');
  for (int i = 0; i < kCount; ++i) {
    std::ofstream(device.Backing() / ("p" + std::to_string(i) + ".jpg"), std::ios::binary) << bytes;
    files.push_back(device.Folder() / ("p" + std::to_string(i) + ".jpg"));
  }
  for (int in_flight : {1, 8}) {
    ModelledDevice::DropCaches();
    const auto before = device.Counters();
    const auto start = Clock::now();
    ReadHeads(files, in_flight);
    const double seconds = Seconds(Clock::now() - start);
    const auto run = device.Counters() - before;
    const double per_read = seconds * 1000 / kCount;
    std::printf("layer, %.0f ms a read, %d in flight, cold: %.2f ms a file, %.2f read requests and %.0f KiB a file\n",
                kLatency, in_flight, per_read, static_cast<double>(run.read_requests) / kCount,
                static_cast<double>(run.bytes_read) / 1024 / kCount);
    Expect(run.read_requests >= kCount, "every cold file is read from the device");
    if (in_flight == 1) Expect(per_read >= kLatency, "each read waits its latency");
    if (in_flight == 8) Expect(per_read < kLatency / 2, "reads in flight overlap");
  }
  // Without a drop, a file opened again is read again: the layer keeps no
  // cache across opens.
  const auto before = device.Counters();
  ReadHeads(files, 8);
  const auto run = device.Counters() - before;
  std::printf("layer, warm (no drop): %.2f read requests a file\n", static_cast<double>(run.read_requests) / kCount);
  ModelledDevice::DropCaches();
  Expect(run.read_requests >= kCount, "an open drops the file's cached pages");
}

enum class Way { kEach, kSyncfs, kRange, kSyncfsThenOne, kPaced };
const char* Name(Way way) {
  switch (way) {
    case Way::kEach:
      return "each";
    case Way::kSyncfs:
      return "syncfs";
    case Way::kRange:
      return "range";
    case Way::kSyncfsThenOne:
      return "syncfs+1";
    case Way::kPaced:
      return "paced";
  }
  return "";
}

// sync_file_range's wait until the device has taken a file's data.
constexpr unsigned int kAwait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

// Writes the files into a fresh folder and makes them durable one way.
void Write(const fs::path& folder, Way way) {
  fs::create_directories(folder);
  const std::string bytes(kFileBytes, 'y');
  std::vector<int> open_files;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path path = folder / ("IMG_" + std::to_string(i) + ".JPG");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::perror("write");
      std::exit(1);
    }
    if (way == Way::kEach) {
      ::fdatasync(fd);
      ::close(fd);
    } else if (way == Way::kPaced) {
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      if (!open_files.empty()) ::sync_file_range(open_files.back(), 0, 0, kAwait);
      open_files.push_back(fd);
    } else {
      open_files.push_back(fd);
    }
  }
  if (way == Way::kPaced) {
    ::sync_file_range(open_files.back(), 0, 0, kAwait);
    ::syncfs(open_files.front());
  } else if (way == Way::kSyncfs || way == Way::kSyncfsThenOne) {
    ::syncfs(open_files.front());
    if (way == Way::kSyncfsThenOne) ::fdatasync(open_files.back());
  } else if (way == Way::kRange) {
    for (int fd : open_files) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    for (int fd : open_files) ::fdatasync(fd);
  }
  for (int fd : open_files) ::close(fd);
}

void CheckStick(DeviceMode mode, double flush_milliseconds, int rounds) {
  const char* kind = mode == DeviceMode::kExt4 ? "ext4" : "exFAT";
  ModelledDevice device(mode, {20, flush_milliseconds, 0}, 512);
  if (!device.Failure().empty()) {
    std::printf("%s: skipped: %s\n", kind, device.Failure().c_str());
    return;
  }
  constexpr int kWays = 5;
  const Way ways[kWays] = {Way::kEach, Way::kSyncfs, Way::kRange, Way::kSyncfsThenOne, Way::kPaced};
  std::vector<double> seconds[kWays], flushes[kWays], written[kWays];
  int run_number = 0;
  for (int round = 0; round < rounds; ++round) {
    for (int w = 0; w < kWays; ++w) {
      const int index = (w + round) % kWays;  // each way in turn goes first
      ModelledDevice::DropCaches();       // nothing of the last run left to write
      const auto before = device.Counters();
      const auto start = Clock::now();
      Write(device.Folder() / ("run" + std::to_string(run_number++)), ways[index]);
      seconds[index].push_back(Seconds(Clock::now() - start));
      const auto run = device.Counters() - before;
      flushes[index].push_back(static_cast<double>(run.flush_requests));
      written[index].push_back(static_cast<double>(run.bytes_written) / (kFiles * kFileBytes));
    }
  }
  for (int index = 0; index < kWays; ++index) {
    std::printf("%-5s %2.0f ms/flush  %-8s  flush requests min %3.0f median %-3.0f  written %.2fx the bytes  time min %.2f s median %.2f s\n",
                kind, flush_milliseconds, Name(ways[index]), Min(flushes[index]), Median(flushes[index]),
                Min(written[index]), Min(seconds[index]), Median(seconds[index]));
  }
  for (int index = 0; index < kWays; ++index) {
    Expect(Min(seconds[index]) >= kFiles * kFileBytes / 20e6, "the bytes take the device's bandwidth");
  }
  Expect(Min(flushes[0]) >= kFiles, "an fdatasync of each file reaches the device");
  Expect(Min(written[0]) >= 1, "the bytes of each file reach the device before its fdatasync returns");
  Expect(Min(written[2]) >= 1, "the bytes reach the device when each file is flushed after a range write");
  Expect(Min(flushes[3]) >= 1, "a flush reaches the device after syncfs and one fdatasync");
  if (mode == DeviceMode::kExt4) {
    Expect(Min(written[4]) >= 1, "the bytes of paced files reach the device");
    Expect(Median(flushes[4]) < Median(flushes[1]), "a syncfs that meets no data on its way commits once");
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string cannot = ModelledDevice::CannotStart();
  if (!cannot.empty()) {
    std::printf("skipped: %s\n", cannot.c_str());
    return 0;
  }
  CheckLayer();
  for (DeviceMode mode : {DeviceMode::kExt4, DeviceMode::kExfat}) {
    for (double flush : {0.0, 10.0, 30.0}) CheckStick(mode, flush, rounds);
  }
  return failed ? 1 : 0;
}
