// ReadExif per photo against the I/O floor that any reader of the same photos
// pays: open, read the first 64 KiB, read the last two bytes, close. Then the
// forged worst cases against the median sample photo: time and peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>

#include "exif/read_exif.h"
#include "photo_folder.h"
#include "support/temp_folder.h"
#include "support/worst_cases.h"

// Every allocation is counted, so that the peak of the heap during one reading
// can be told apart from what the process held before it. The replaced operators
// pair malloc with free on purpose, which the compiler would warn of once inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* Counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  const std::size_t now = liveBytes += malloc_usable_size(p);
  std::size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void Uncounted(void* p) noexcept {
  if (p == nullptr) return;
  liveBytes -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace {

std::vector<std::string> photos;

void FloorPass() {
  static char buffer[64 * 1024];
  for (const std::string& photo : photos) {
    const int fd = ::open(photo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
    if (::lseek(fd, -2, SEEK_END) >= 0) benchmark::DoNotOptimize(::read(fd, buffer, 2));
    ::close(fd);
  }
}

void ReadExifPass() {
  static ordalis::TextList list;
  for (const std::string& photo : photos) benchmark::DoNotOptimize(ordalis::ReadExif(photo, list, "."));
}

void IoFloor(benchmark::State& state) {
  for (auto _ : state) FloorPass();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photos.size()));
}

void ReadExifPerPhoto(benchmark::State& state) {
  for (auto _ : state) ReadExifPass();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(photos.size()));
}

// Each pass over all the photos is one iteration; the median of several
// repetitions stands for each, and the files are warm after the first pass.
BENCHMARK(IoFloor)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ReadExifPerPhoto)->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps the median time of each benchmark, for the ratio printed at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medians;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.aggregate_name == "median") medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

using Clock = std::chrono::steady_clock;

// Seconds of one ReadExif of path: the median of `runs` timings of `batch` readings each.
double SecondsPerReading(const std::string& path, int runs, int batch) {
  ordalis::TextList list;
  ordalis::ReadExif(path, list, ".");
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const auto start = Clock::now();
    for (int b = 0; b < batch; ++b) benchmark::DoNotOptimize(ordalis::ReadExif(path, list, "."));
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count() / batch);
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[static_cast<std::size_t>(runs / 2)];
}

// Bytes the heap grew by at its highest during one reading, its list included.
std::size_t PeakHeapOfReading(const std::string& path) {
  const std::size_t before = liveBytes.load();
  peakBytes = before;
  {
    ordalis::TextList list;
    ordalis::ReadExif(path, list, ".");
  }
  return peakBytes.load() - before;
}

// Peak resident memory of ordalis-exif printing path, its output thrown away. An
// upper bound: the pages of this process at the fork count until the exec.
long PeakKilobytesOfTool(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execl(ORDALIS_EXIF_TOOL, "ordalis-exif", "--", path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    return -1;
  }
  return usage.ru_maxrss;
}

// The slowest forged worst case against the median sample photo (goal: at most
// 1,000 times), and the most memory any of them takes (goal: at most 32 MB).
bool ReportWorstCases() {
  const ordalis::test::TempFolder temp;
  const std::filesystem::path& folder = temp.path();
  if (folder.empty()) return false;
  // Written first and let go, so that this process is small when it forks the command.
  std::vector<std::pair<std::string, std::string>> cases;
  for (const ordalis::test::WorstCase& c : ordalis::test::WorstCases()) {
    cases.emplace_back(c.name, (folder / (std::string(c.name) + ".jpg")).string());
    std::ofstream(cases.back().second, std::ios::binary) << c.bytes;
  }
  std::vector<double> toolMegabytes;
  for (const auto& [name, path] : cases) toolMegabytes.push_back(static_cast<double>(PeakKilobytesOfTool(path)) / 1024);
  const double toolOnAPhoto = static_cast<double>(PeakKilobytesOfTool(photos.front())) / 1024;

  std::vector<double> samples;
  for (const std::string& photo : photos) samples.push_back(SecondsPerReading(photo, 5, 20));
  std::sort(samples.begin(), samples.end());
  const double median = samples[samples.size() / 2];
  std::printf("\nmedian sample photo: %.1f us per reading; ordalis-exif on a sample photo: %.1f MB\n", median * 1e6,
              toolOnAPhoto);
  std::printf("%-18s %10s %8s %11s %13s %10s\n", "worst case", "ms", "ratio", "work units", "reader heap", "tool RSS");

  double slowest = 0;
  double mostMegabytes = 0;
  std::string slowestName;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [name, path] = cases[i];
    const double seconds = SecondsPerReading(path, 5, 1);
    ordalis::TextList list;
    ordalis::ReadingCost cost;
    ordalis::ReadExif(path, list, ".", cost);
    const double heap = static_cast<double>(PeakHeapOfReading(path)) / (1024 * 1024);
    std::printf("%-18s %10.2f %8.0f %11lld %10.1f MB %7.1f MB\n", name.c_str(), seconds * 1e3, seconds / median,
                static_cast<long long>(cost.work), heap, toolMegabytes[i]);
    if (seconds > slowest) {
      slowest = seconds;
      slowestName = name;
    }
    mostMegabytes = std::max({mostMegabytes, heap, toolMegabytes[i]});
  }
  std::printf("slowest worst case (%s) / median sample photo = %.0f (goal: at most 1000)\n", slowestName.c_str(),
              slowest / median);
  std::printf("peak memory of a worst case = %.1f MB (goal: at most 32 MB)\n", mostMegabytes);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const ordalis::bench::BenchmarkPhotos benchmarkPhotos(argc, argv);
  photos = benchmarkPhotos.Paths();
  if (photos.empty()) return 1;
  std::printf("%zu photos\n", photos.size());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.medians.count("IoFloor") && reporter.medians.count("ReadExifPerPhoto")) {
    std::printf("ReadExif / I/O floor = %.2f (goal: at most 1.2)\n",
                reporter.medians["ReadExifPerPhoto"] / reporter.medians["IoFloor"]);
  }
  if (!ReportWorstCases()) std::fputs("cannot make a temporary folder for the worst cases\n", stderr);
  benchmark::Shutdown();
  return 0;
}
