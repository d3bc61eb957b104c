// The save against the least any save can do on the same photos: a loop of
// std::filesystem::copy_file followed by one syncfs of the backup folder's file
// system. Camera-sized photos (1 to 5 MB) on this machine's disk, small photos
// (printed, no goal), and, as root, a modelled USB stick: ext4 on a loop device
// over an image on a FUSE layer that writes at 20 MB/s and charges each flush
// request a fixed delay (0, 10 and 30 ms), then the same stick formatted exFAT
// through exfat-fuse. On the stick it also prints the flush requests each side
// sent the device, the longest the save's figure stood still, and the share of
// the save spent in its closing flush, when no figure is shown.
// Each round times both sides back to back, in alternating order; the ratio
// printed is the median (and the least) of the rounds' own ratios.
// Usage: ordalis_save_bench [ROUNDS] [FOLDER] [--full] [--stick=K] [--no-disk]
//   FOLDER: where to write the disk cases, default a temporary folder ("" for it);
//   --full: the stick with 500 photos of 300 KB and 200 of 3 MB at each delay
//   (a quarter hour); by default 200 of 300 KB and 50 of 3 MB, a few minutes;
//   --stick=K: only the K-th stick (0-2: ext4 at 0, 10, 30 ms; 3: exFAT);
//   --no-disk: the stick only.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "backup/save_selection.h"
#include "rounds.h"
#include "support/temp_folder.h"
#ifdef ORDALIS_HAVE_DEVICE_MODEL
#include "modelled_device.h"
#endif

namespace {

namespace fs = std::filesystem;
using namespace ordalis;
using namespace ordalis::bench;
using Clock = std::chrono::steady_clock;

constexpr double kCameraGoal = 1.2;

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

// Both, back to back in alternating order, rounds times: the rounds' ratios,
// save over copy loop.
std::vector<double> Compare(const char* what, const std::vector<std::string>& photos, const fs::path& scratch, int rounds) {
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
  return ratios;
}

#ifdef ORDALIS_HAVE_DEVICE_MODEL

constexpr double kStickGoal = 1.15;
constexpr double kStickMegabytesPerSecond = 20;

constexpr double kClosingGoal = 0.15;

struct Run {
  double seconds = 0;
  std::uint64_t flushes = 0;
  double stillest = 0;  // the longest the figure stood still before the closing flush
  double closing = 0;   // from the closing flush to the outcome, with no figure shown
};

struct Watched {
  double stillest = 0;
  double closing = 0;
};

// One side on the stick, into a folder made afresh, both sides' last copies
// removed, the page cache dropped and the device idle, so that nothing of the
// last run is charged and the stick never fills.
template <typename Side>
Run OnStick(bench::ModelledDevice& stick, const fs::path& target, const fs::path& other, Side side) {
  std::error_code error;
  fs::remove_all(target, error);
  fs::remove_all(other, error);
  fs::create_directories(target);
  bench::ModelledDevice::DropCaches();
  const bench::DeviceCounters before = stick.Counters();
  Run run;
  const Clock::time_point start = Clock::now();
  const Watched watched = side();
  run.seconds = Seconds(Clock::now() - start);
  run.stillest = watched.stillest;
  run.closing = watched.closing;
  run.flushes = (stick.Counters() - before).flush_requests;
  return run;
}

// The save, its figure watched as the window watches it.
Watched WatchedSave(const std::vector<std::string>& photos, const fs::path& backup) {
  SaveProgress progress;
  std::atomic<bool> done{false};
  double stillest = 0;
  Clock::time_point closing = Clock::now();
  std::thread watcher([&] {
    int shown = 0;
    Clock::time_point since = Clock::now();
    while (!done && !progress.flushing) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const int handled = progress.handled;
      const Clock::time_point now = Clock::now();
      stillest = std::max(stillest, Seconds(now - since));
      if (handled != shown) {
        shown = handled;
        since = now;
      }
    }
    closing = Clock::now();
  });
  const SaveReport report = SaveSelection(photos, backup.string(), {}, progress);
  const Clock::time_point end = Clock::now();
  done = true;
  watcher.join();
  if (!report.Complete()) {
    std::printf("the save did not complete: %d of %zu copied\n", report.copied, photos.size());
    std::exit(1);
  }
  return {stillest, std::max(0.0, Seconds(end - closing))};
}

Watched LoopOnto(const std::vector<std::string>& photos, const fs::path& target) {
  for (const std::string& photo : photos) fs::copy_file(photo, target / fs::path(photo).filename());
  const int folder = ::open(target.c_str(), O_RDONLY | O_DIRECTORY);
  ::syncfs(folder);
  ::close(folder);
  return {};
}

void CompareOnStick(bench::ModelledDevice& stick, const char* what, const std::vector<std::string>& photos,
                    int rounds) {
  const fs::path backup = stick.Folder() / "Sauvegarde Ordalis";
  const fs::path copies = stick.Folder() / "copies";
  std::vector<double> ratios;
  std::vector<double> saves;
  std::vector<double> loops;
  std::vector<double> stillest;
  std::vector<double> closing;
  std::vector<double> saveFlushes;
  std::vector<double> loopFlushes;
  for (int round = 0; round < rounds; ++round) {
    Run save;
    Run loop;
    for (int side = 0; side < 2; ++side) {
      if ((side + round) % 2 == 0) {
        save = OnStick(stick, backup, copies, [&] { return WatchedSave(photos, backup); });
      } else {
        loop = OnStick(stick, copies, backup, [&] { return LoopOnto(photos, copies); });
      }
    }
    saves.push_back(save.seconds);
    loops.push_back(loop.seconds);
    ratios.push_back(save.seconds / loop.seconds);
    stillest.push_back(save.stillest);
    closing.push_back(save.closing / save.seconds);
    saveFlushes.push_back(static_cast<double>(save.flushes));
    loopFlushes.push_back(static_cast<double>(loop.flushes));
  }
  std::error_code error;
  fs::remove_all(copies, error);
  fs::remove_all(backup, error);
  const double ratio = Median(ratios);
  std::printf("  %s: save %.2f s, loop %.2f s (medians); ratio min %.2f, median %.2f (goal: at most %.2f, %s)\n",
              what, Median(saves), Median(loops), Min(ratios), ratio, kStickGoal,
              ratio <= kStickGoal ? "met" : "MISSED");
  std::printf("    flush requests: save %.0f, loop %.0f (medians); the figure stood still at most %.2f s (median)\n",
              Median(saveFlushes), Median(loopFlushes), Median(stillest));
  std::printf("    the closing flush, with no figure: %.1f %% of the save (median; goal: at most %.0f %%, %s)\n",
              100 * Median(closing), 100 * kClosingGoal, Median(closing) <= kClosingGoal ? "met" : "MISSED");
}

void Sticks(const fs::path& scratch, int rounds, bool full, int only, std::mt19937& random) {
  if (const std::string why = bench::ModelledDevice::CannotStart(); !why.empty()) {
    std::printf("modelled stick: skipped: %s\n", why.c_str());
    return;
  }
  const int smallCount = full ? 500 : 200;
  const int largeCount = full ? 200 : 50;
  const auto small = Forge(scratch / "stick small", smallCount, 300'000, 300'000, random);
  const auto large = Forge(scratch / "stick large", largeCount, 3'000'000, 3'000'000, random);
  const std::string smallWhat = std::to_string(smallCount) + " photos of 300 KB";
  const std::string largeWhat = std::to_string(largeCount) + " photos of 3 MB";
  struct Stick {
    bench::DeviceMode mode;
    const char* name;
    double flushMilliseconds;
  };
  const Stick sticks[] = {{bench::DeviceMode::kExt4, "ext4", 0},
                          {bench::DeviceMode::kExt4, "ext4", 10},
                          {bench::DeviceMode::kExt4, "ext4", 30},
                          {bench::DeviceMode::kExfat, "exFAT (exfat-fuse)", 30}};
  for (int k = 0; k < static_cast<int>(std::size(sticks)); ++k) {
    if (only >= 0 && k != only) continue;
    const Stick& kind = sticks[k];
    bench::ModelledDevice stick(kind.mode, {kStickMegabytesPerSecond, kind.flushMilliseconds, 0}, 1024);
    if (!stick.Failure().empty()) {
      std::printf("modelled %s stick: skipped: %s\n", kind.name, stick.Failure().c_str());
      continue;
    }
    std::printf("modelled %s stick, %.0f MB/s, %.0f ms per flush, %d rounds:\n", kind.name,
                kStickMegabytesPerSecond, kind.flushMilliseconds, rounds);
    CompareOnStick(stick, smallWhat.c_str(), small, rounds);
    CompareOnStick(stick, largeWhat.c_str(), large, rounds);
  }
  fs::remove_all(scratch / "stick small");
  fs::remove_all(scratch / "stick large");
}

#else

void Sticks(const fs::path&, int, bool, int, std::mt19937&) {
  std::printf("modelled stick: skipped: libfuse3 not found at build time\n");
}

#endif

}  // namespace

int main(int argc, char* argv[]) {
  // Each line as it comes, even into a file: a long run shows where it stands.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool full = std::erase(args, "--full") > 0;
  int only = -1;
  for (auto arg = args.begin(); arg != args.end(); ++arg) {
    if (arg->starts_with("--stick=")) {
      only = std::atoi(arg->c_str() + 8);
      args.erase(arg);
      break;
    }
  }
  const bool disk = std::erase(args, "--no-disk") == 0;
  const int rounds = !args.empty() ? std::max(1, std::atoi(args[0].c_str())) : 5;
  const test::TempFolder temporary;
  const bool elsewhere = args.size() > 1 && !args[1].empty();
  const fs::path scratch = elsewhere ? fs::path(args[1]) / "ordalis-save-bench" : temporary.path();
  if (scratch.empty()) return 1;
  fs::create_directories(scratch);
  std::mt19937 random(20091005);

  if (disk) {
  const auto camera = Forge(scratch / "camera", 60, 1'000'000, 5'000'000, random);
  const auto small = Forge(scratch / "small", 1'000, 10'000, 40'000, random);
  std::printf("forged %zu camera photos (1-5 MB) and %zu small ones (10-40 KB) in %s\n", camera.size(), small.size(),
              scratch.c_str());

  const std::vector<double> cameraRatios = Compare("camera photos", camera, scratch, rounds);
  std::printf("  save / copy_file loop and one syncfs: min %.2f, median %.2f (goal: at most %.1f, %s)\n",
              Min(cameraRatios), Median(cameraRatios), kCameraGoal,
              Median(cameraRatios) <= kCameraGoal ? "met" : "MISSED");
  const std::vector<double> smallRatios = Compare("small photos", small, scratch, rounds);
  std::printf("  save / copy_file loop and one syncfs: min %.2f, median %.2f (no goal)\n", Min(smallRatios),
              Median(smallRatios));
  fs::remove_all(scratch / "camera");
  fs::remove_all(scratch / "small");
  }

  Sticks(scratch, std::min(rounds, 3), full, only, random);
  if (elsewhere) fs::remove_all(scratch);
  return 0;
}
