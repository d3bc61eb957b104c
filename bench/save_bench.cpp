// The save against the least any save can do on the same photos: a loop of
// std::filesystem::copy_file followed by one syncfs of the backup folder's file
// system. Camera-sized photos (1 to 5 MB) on this machine's disk, small photos,
// whose one flush each costs more than their bytes (printed, no goal), and a
// slow device, modelled through the save's seams, where what counts is how long
// the window shows no figure: the closing flush, after the last "k / n".
// Each round times both sides back to back, in alternating order, and the ratio
// printed is the median of the rounds' own ratios.
// Usage: ordalis_save_bench [ROUNDS] [FOLDER]   (FOLDER: where to write, default a temporary folder)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backup/save_selection.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace ordalis;
using Clock = std::chrono::steady_clock;

constexpr double kCameraGoal = 1.3;
constexpr double kNoFigureGoal = 0.15;
constexpr double kSlowDeviceMegabytesPerSecond = 25;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::vector<std::string> Forge(const fs::path& folder, int count, std::size_t smallest, std::size_t largest,
                               std::mt19937& random) {
  fs::create_directories(folder);
  std::uniform_int_distribution<std::size_t> size(smallest, largest);
  std::vector<std::string> paths;
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes.resize(size(random));
    for (char& byte : bytes) byte = static_cast<char>(random());
    paths.push_back((folder / ("IMG_" + std::to_string(1000 + i) + ".JPG")).string());
    std::ofstream(paths.back(), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return paths;
}

// Writes of one measurement must not be flushed during the next.
void Settle(const fs::path& folder) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) fs::remove_all(entry.path(), error);
  ::sync();
}

double SaveSeconds(const std::vector<std::string>& photos, const fs::path& backup, const SaveSteps& steps = {}) {
  SaveProgress progress;
  const Clock::time_point start = Clock::now();
  const SaveReport report = SaveSelection(photos, backup.string(), steps, progress);
  const double seconds = Seconds(Clock::now() - start);
  if (!report.Complete()) {
    std::printf("the save did not complete: %d of %zu copied\n", report.copied, photos.size());
    std::exit(1);
  }
  return seconds;
}

double CopyLoopSeconds(const std::vector<std::string>& photos, const fs::path& target) {
  const Clock::time_point start = Clock::now();
  fs::create_directories(target);
  for (const std::string& photo : photos) fs::copy_file(photo, target / fs::path(photo).filename());
  const int folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY);
  ::syncfs(folder);
  ::close(folder);
  return Seconds(Clock::now() - start);
}

// Both, back to back in alternating order, rounds times: the median of the
// rounds' ratios, save over copy loop.
double Compare(const char* what, const std::vector<std::string>& photos, const fs::path& scratch, int rounds) {
  const fs::path backup = scratch / "Sauvegarde Ordalis";
  const fs::path copies = scratch / "copies";
  std::vector<double> ratios;
  std::vector<double> saves;
  std::vector<double> loops;
  for (int round = 0; round < rounds; ++round) {
    double save = 0;
    double loop = 0;
    for (int side = 0; side < 2; ++side) {
      fs::create_directories(backup);
      Settle(backup);
      fs::remove_all(copies);
      ::sync();
      if ((side + round) % 2 == 0) {
        save = SaveSeconds(photos, backup);
      } else {
        loop = CopyLoopSeconds(photos, copies);
      }
    }
    saves.push_back(save);
    loops.push_back(loop);
    ratios.push_back(save / loop);
  }
  std::printf("%s: save %.3f s, copy_file loop and one syncfs %.3f s (medians of %d rounds)\n", what, Median(saves),
              Median(loops), rounds);
  fs::remove_all(copies);
  Settle(backup);
  return Median(ratios);
}

// A device that takes in bytes at a fixed rate, in the order they were written:
// a copy is on it once every byte written before it and its own have drained.
class ModelledDevice {
 public:
  explicit ModelledDevice(double bytesPerSecond) : rate_(bytesPerSecond) {}

  void Written(std::int64_t bytes) {
    const double now = Now();
    drainedAt_ = std::max(drainedAt_, now) + static_cast<double>(bytes) / rate_;
    pending_.push_back(drainedAt_);
  }
  // Waits for the oldest copy not yet waited for.
  void WaitForOldest() {
    if (pending_.empty()) return;
    WaitUntil(pending_.front());
    pending_.pop_front();
  }
  void WaitForAll() {
    WaitUntil(drainedAt_);
    pending_.clear();
  }
  double Now() const { return Seconds(Clock::now() - start_); }

 private:
  void WaitUntil(double when) {
    const double wait = when - Now();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }

  double rate_;
  Clock::time_point start_ = Clock::now();
  double drainedAt_ = 0;
  std::deque<double> pending_;
};

// The share of the save spent with no figure shown: from the start of the
// closing flush to the end. The copy loop's is from its last copy to the end of
// its syncfs, which is what a save that flushes once shows.
void SlowDevice(const std::vector<std::string>& photos, const fs::path& scratch) {
  const fs::path backup = scratch / "Sauvegarde Ordalis";
  fs::create_directories(backup);
  Settle(backup);
  std::int64_t total = 0;
  for (const std::string& photo : photos) total += static_cast<std::int64_t>(fs::file_size(photo));

  ModelledDevice device(kSlowDeviceMegabytesPerSecond * 1e6);
  double flushStart = 0;
  SaveSteps steps;
  steps.write = [&](int photo, int copy, const std::atomic<bool>& stop) {
    const std::error_code error = WriteBytes(photo, copy, stop);
    device.Written(::lseek(copy, 0, SEEK_CUR));
    return error;
  };
  steps.sync = [&](int copy) {
    device.WaitForOldest();
    return SyncData(copy);
  };
  steps.flush = [&](int folder) {
    flushStart = device.Now();
    device.WaitForAll();
    return FlushFolder(folder);
  };
  const double start = device.Now();
  SaveSeconds(photos, backup, steps);
  const double end = device.Now();
  const double share = (end - flushStart) / (end - start);

  ModelledDevice loopDevice(kSlowDeviceMegabytesPerSecond * 1e6);
  const fs::path copies = scratch / "copies";
  fs::create_directories(copies);
  const double loopStart = loopDevice.Now();
  for (const std::string& photo : photos) {
    fs::copy_file(photo, copies / fs::path(photo).filename());
    loopDevice.Written(static_cast<std::int64_t>(fs::file_size(photo)));
  }
  const double lastCopy = loopDevice.Now();
  loopDevice.WaitForAll();
  const double loopEnd = loopDevice.Now();
  fs::remove_all(copies);
  Settle(backup);

  std::printf("slow device (%.0f MB/s, modelled), %zu photos, %.0f MB: save %.1f s, of which %.2f s with no figure\n",
              kSlowDeviceMegabytesPerSecond, photos.size(), static_cast<double>(total) / 1e6, end - start,
              end - flushStart);
  std::printf("  share of the save with no figure = %.1f %% (goal: at most %.0f %%, %s)\n", 100 * share,
              100 * kNoFigureGoal, share <= kNoFigureGoal ? "met" : "MISSED");
  std::printf("  a copy loop flushed once: %.1f s, of which %.1f s (%.0f %%) with no figure\n", loopEnd - loopStart,
              loopEnd - lastCopy, 100 * (loopEnd - lastCopy) / (loopEnd - loopStart));
}

}  // namespace

int main(int argc, char* argv[]) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const test::TempFolder temporary;
  const fs::path scratch = argc > 2 ? fs::path(argv[2]) / "ordalis-save-bench" : temporary.path();
  if (scratch.empty()) return 1;
  fs::create_directories(scratch);
  std::mt19937 random(20091005);

  const auto camera = Forge(scratch / "camera", 60, 1'000'000, 5'000'000, random);
  const auto small = Forge(scratch / "small", 1'000, 10'000, 40'000, random);
  std::printf("forged %zu camera photos (1-5 MB) and %zu small ones (10-40 KB) in %s\n", camera.size(), small.size(),
              scratch.c_str());

  const double cameraRatio = Compare("camera photos", camera, scratch, rounds);
  std::printf("  save / copy_file loop and one syncfs = %.2f (goal: at most %.1f, %s)\n", cameraRatio, kCameraGoal,
              cameraRatio <= kCameraGoal ? "met" : "MISSED");
  const double smallRatio = Compare("small photos", small, scratch, rounds);
  std::printf("  save / copy_file loop and one syncfs = %.2f (no goal: one flush each costs more than their bytes)\n",
              smallRatio);

  SlowDevice(std::vector<std::string>(camera.begin(), camera.begin() + 40), scratch);
  if (argc > 2) fs::remove_all(scratch);
  return 0;
}
