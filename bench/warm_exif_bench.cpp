// ordalis-exif over 2,000 real photos already in the page cache (the sample
// photos repeated under distinct names), as a whole process printing every
// line, against the I/O floor run as a process of its own: the same folder
// listed, and each photo opened, its first 64 KiB read, its last two bytes read,
// closed. Rounds interleaved, the least and the median of each and of the
// rounds' ratios. ORDALIS_EXIF_OTHER, the path of another build of the command,
// adds it to the rounds, measured the same way.
// Usage: ordalis_warm_exif_bench [rounds]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "rounds.h"
#include "support/sample_photos.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace ordalis::bench;
using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 2'000;
constexpr double kGoal = 1.25;

// The floor's own process: the folder listed, each photo's bytes read.
int Floor(const char* folder) {
  static char buffer[64 * 1024];
  std::vector<std::string> paths;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (::read(fd, buffer, sizeof buffer) < 0) return 1;
    if (::lseek(fd, -2, SEEK_END) >= 0 && ::read(fd, buffer, 2) < 0) return 1;
    ::close(fd);
  }
  return 0;
}

// Seconds from the start of the program to its end, its output thrown away.
double RunSeconds(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const double seconds = Seconds(Clock::now() - start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%s failed\n", command[0].c_str());
  return seconds;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 3 && std::string(argv[1]) == "--floor") return Floor(argv[2]);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const std::vector<fs::path> samples = ordalis::test::SamplePhotos();
  if (samples.empty()) {
    std::printf("skipped: %s\n", ordalis::test::NoSamplePhotos().c_str());
    return 0;
  }
  const ordalis::test::TempFolder folder;
  for (int i = 0; i < kPhotos; ++i) {
    const fs::path& sample = samples[static_cast<std::size_t>(i) % samples.size()];
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "P%04d_", i);
    fs::copy_file(sample, folder.path() / (prefix + sample.stem().string() + ".jpg"));
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::vector<std::string> tool = {ORDALIS_EXIF_TOOL, folder.path().string()};
  const std::vector<std::string> floor = {self, "--floor", folder.path().string()};
  const char* other = std::getenv("ORDALIS_EXIF_OTHER");
  std::vector<std::vector<std::string>> commands = {tool, floor};
  if (other != nullptr && *other != '\0') commands.push_back({other, folder.path().string()});
  // Once each, so that every byte any reads is in memory.
  for (const auto& command : commands) RunSeconds(command);
  std::vector<std::vector<double>> times(commands.size());
  for (int round = 0; round < rounds; ++round) {
    // Each round in another order, so that no side always comes first.
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const std::size_t side = (c + static_cast<std::size_t>(round)) % commands.size();
      times[side].push_back(RunSeconds(commands[side]));
    }
  }
  const std::vector<double>& toolTimes = times[0];
  const std::vector<double>& floorTimes = times[1];
  const std::vector<double> ratios = Ratios(toolTimes, floorTimes);
  std::printf("warm, %d photos, %d rounds; min and median:\n", kPhotos, rounds);
  std::printf("  ordalis-exif, whole process   %7.1f ms %7.1f ms\n", 1e3 * Min(toolTimes), 1e3 * Median(toolTimes));
  std::printf("  I/O floor, whole process      %7.1f ms %7.1f ms\n", 1e3 * Min(floorTimes), 1e3 * Median(floorTimes));
  std::printf("  ordalis-exif / floor              %.2f    %.2f (goal: at most %.2f, %s)\n", Min(ratios),
              Median(ratios), kGoal, Median(ratios) <= kGoal ? "met" : "MISSED");
  if (commands.size() > 2) {
    const std::vector<double> otherRatios = Ratios(times[2], floorTimes);
    std::printf("  the other build, whole process %7.1f ms %7.1f ms\n", 1e3 * Min(times[2]), 1e3 * Median(times[2]));
    std::printf("  the other build / floor            %.2f    %.2f\n", Min(otherRatios), Median(otherRatios));
  }
  return 0;
}
