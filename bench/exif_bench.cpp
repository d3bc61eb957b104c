// ReadExif per photo against the I/O floor that any reader of the same photos
// pays: open, read the first 64 KiB, read the last two bytes, close. Then the
// forged worst cases against the median sample photo: the reading, the sort
// run's tick and the command's CPU per file, and peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "exif/read_exif.h"
#include "photo_folder.h"
#include "selection/photo_date.h"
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

// CPU seconds of this thread, in the kernel included: what a busy machine's
// other processes take does not count, as it does not in the command's CPU.
double ThreadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds of one call of work(path): the median of `runs` timings of `batch` calls each.
template <typename Work>
double SecondsPer(const std::string& path, int runs, int batch, Work work) {
  work(path);
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const double start = ThreadSeconds();
    for (int b = 0; b < batch; ++b) work(path);
    times.push_back((ThreadSeconds() - start) / batch);
  }
  std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
  return times[static_cast<std::size_t>(runs / 2)];
}

void Reading(const std::string& path) {
  static ordalis::TextList list;
  benchmark::DoNotOptimize(ordalis::ReadExif(path, list, "."));
}

// The pure part of the sort run's tick: the reading, the date cut from the list
// and its match with criteria that are all on.
void Tick(const std::string& path) {
  static ordalis::TextList list;
  static const ordalis::DateCriteria criteria{true, true, true, "5", "septembre", "2009"};
  ordalis::ReadExif(path, list, ".");
  benchmark::DoNotOptimize(ordalis::DateAgrees(ordalis::CutPhotoDate(list), criteria));
}

// CPU seconds (user and system) of ordalis-exif printing path `copies` times,
// its output thrown away, and its peak resident memory; none when it fails.
struct ToolRun {
  double seconds = 0;
  long kilobytes = 0;
};
std::optional<ToolRun> RunTool(const std::string& path, int copies) {
  std::vector<const char*> arguments = {"ordalis-exif", "--"};
  for (int i = 0; i < copies; ++i) arguments.push_back(path.c_str());
  arguments.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execv(ORDALIS_EXIF_TOOL, const_cast<char* const*>(arguments.data()));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    return std::nullopt;
  }
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return ToolRun{seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

// CPU seconds of ordalis-exif per file: the difference between printing the
// file 2n and n times, over n, so that the start of the process drops out; n
// grows until a run takes 40 ms. The median of three.
double ToolSecondsPerFile(const std::string& path) {
  int copies = 1;
  for (;;) {
    const auto run = RunTool(path, copies);
    if (!run) return -1;
    if (run->seconds >= 0.04 || copies >= 4096) break;
    copies *= 2;
  }
  std::vector<double> perFile;
  for (int r = 0; r < 3; ++r) {
    const auto once = RunTool(path, copies);
    const auto twice = RunTool(path, 2 * copies);
    if (!once || !twice) return -1;
    perFile.push_back((twice->seconds - once->seconds) / copies);
  }
  std::sort(perFile.begin(), perFile.end());
  return perFile[1];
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

// The three costs of a file that the goals bound: its reading, the sort run's
// tick over it and the command's CPU printing it, in seconds.
struct Costs {
  double reading;
  double tick;
  double tool;
};

Costs CostsOf(const std::string& path, int runs, int batch) {
  return {SecondsPer(path, runs, batch, Reading), SecondsPer(path, runs, batch, Tick), ToolSecondsPerFile(path)};
}

// Each forged worst case against the median sample photo, measured the same
// way: the reading, the tick and the command's CPU per file (goal: at most 300
// times each), and the most memory any of them takes (goal: at most 32 MB).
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
  for (const auto& [name, path] : cases) {
    const auto run = RunTool(path, 1);
    toolMegabytes.push_back(run ? static_cast<double>(run->kilobytes) / 1024 : -1);
  }

  // The median sample photo by its reading, then its three costs.
  std::vector<std::pair<double, std::string>> samples;
  for (const std::string& photo : photos) samples.emplace_back(SecondsPer(photo, 7, 20, Reading), photo);
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
  const std::string& medianPhoto = samples[samples.size() / 2].second;
  const Costs median = CostsOf(medianPhoto, 7, 20);
  const auto toolOnAPhoto = RunTool(medianPhoto, 1);
  std::printf("\nmedian sample photo (%s): reading %.1f us, tick %.1f us, ordalis-exif %.1f us CPU per file, %.1f MB\n",
              std::filesystem::path(medianPhoto).filename().c_str(), median.reading * 1e6, median.tick * 1e6,
              median.tool * 1e6, toolOnAPhoto ? static_cast<double>(toolOnAPhoto->kilobytes) / 1024 : -1.0);
  std::printf("%-19s %8s %8s %8s %11s %8s %12s %9s\n", "worst case / median", "reading", "tick", "command",
              "work units", "ns/unit", "reader heap", "tool RSS");

  Costs worst{0, 0, 0};
  std::string worstName[3];
  double mostMegabytes = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [name, path] = cases[i];
    const Costs costs = CostsOf(path, 7, 1);
    ordalis::TextList list;
    ordalis::ReadingCost cost;
    ordalis::ReadExif(path, list, ".", cost);
    const double heap = static_cast<double>(PeakHeapOfReading(path)) / (1024 * 1024);
    // Time per unit where the walk's work is all the reading does.
    char perUnit[16] = "-";
    if (cost.work > 0 && cost.scanned < 65536) {
      std::snprintf(perUnit, sizeof perUnit, "%.2f", costs.reading * 1e9 / static_cast<double>(cost.work));
    }
    std::printf("%-19s %8.0f %8.0f %8.0f %11lld %8s %9.1f MB %6.1f MB\n", name.c_str(), costs.reading / median.reading,
                costs.tick / median.tick, costs.tool / median.tool, static_cast<long long>(cost.work), perUnit, heap,
                toolMegabytes[i]);
    const double ratios[3] = {costs.reading, costs.tick, costs.tool};
    double* most[3] = {&worst.reading, &worst.tick, &worst.tool};
    for (int k = 0; k < 3; ++k) {
      if (ratios[k] > *most[k]) {
        *most[k] = ratios[k];
        worstName[k] = name;
      }
    }
    mostMegabytes = std::max({mostMegabytes, heap, toolMegabytes[i]});
  }
  std::printf("largest ratios to the median sample photo (goal: at most 300 each): reading %.0f (%s), tick %.0f (%s), "
              "command %.0f (%s)\n",
              worst.reading / median.reading, worstName[0].c_str(), worst.tick / median.tick, worstName[1].c_str(),
              worst.tool / median.tool, worstName[2].c_str());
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
