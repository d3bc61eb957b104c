// ReadExif per photo against the I/O floor that any reader of the same photos
// pays: open, read the first 64 KiB, read the last two bytes, close.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "exif/read_exif.h"
#include "photo_folder.h"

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  photos = ordalis::bench::BenchmarkPhotos(argc, argv);
  std::printf("%zu photos\n", photos.size());
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.medians.count("IoFloor") && reporter.medians.count("ReadExifPerPhoto")) {
    std::printf("ReadExif / I/O floor = %.2f (goal: at most 1.2)\n",
                reporter.medians["ReadExifPerPhoto"] / reporter.medians["IoFloor"]);
  }
  benchmark::Shutdown();
  return 0;
}
