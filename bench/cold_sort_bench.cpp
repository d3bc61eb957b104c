// The sort run through the real window, offscreen, over 1,000 real photos (the
// sample photos repeated under distinct names) read cold from the slow device
// model's layer, a share or a card reader answering each read request after 1 ms
// or 5 ms, requests in flight overlapping. Against it, in the same rounds, with
// the page cache dropped before each: the floor any reader pays, the first
// 64 KiB of each photo read with 8 reads in flight; and one sequential read of
// each photo's first 64 KiB, what a card reader that serves one request at a
// time allows. The read requests the run makes per photo come from the layer's
// counters. As root only (the layer is mounted in a mount namespace of the
// benchmark's own); skipped with the reason otherwise.
// Usage: ordalis_cold_sort_bench [rounds]
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtGlobal>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "choose_folder.h"
#include "exif/head_reader.h"
#include "exif/read_exif.h"
#include "modelled_device.h"
#include "selection/calendar.h"
#include "support/sample_photos.h"
#include "support/temp_folder.h"
#include "toolkit/dir_list.h"
#include "toolkit/file_list.h"
#include "toolkit/folder.h"
#include "ui/form1.h"
#include "rounds.h"

namespace {

namespace fs = std::filesystem;
using namespace ordalis;
using namespace ordalis::bench;
using Clock = std::chrono::steady_clock;

constexpr int kPhotos = 1'000;
constexpr std::size_t kHead = 65536;
constexpr double kFloorGoal = 1.5;       // against 8 reads in flight
constexpr double kSequentialGoal = 1.1;  // against one read at a time
constexpr double kRequestsGoal = 1.05;   // read requests per photo

class FixedCalendar final : public Calendar {
 public:
  Today Now() const override { return Today{5, 9, 2009}; }
};

struct Spread {
  double min;
  double median;
};

Spread SpreadOf(const std::vector<double>& values) { return {Min(values), Median(values)}; }

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// The sample photos, again and again under distinct names, up to kPhotos.
bool LayOut(const fs::path& folder) {
  const std::vector<fs::path> samples = test::SamplePhotos();
  if (samples.empty()) return false;
  for (int i = 0; i < kPhotos; ++i) {
    const fs::path& sample = samples[static_cast<std::size_t>(i) % samples.size()];
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "P%04d_", i);
    std::error_code error;
    fs::copy_file(sample, folder / (prefix + sample.stem().string() + ".jpg"), error);
    if (error) return false;
  }
  ::sync();
  return true;
}

// The first 64 KiB of each file, inFlight of them read at once, in the list's
// order; each opened, asked for its head alone (no read-ahead past it), closed.
double FloorSeconds(const std::vector<std::string>& paths, int inFlight) {
  std::atomic<std::size_t> next{0};
  const auto readSome = [&] {
    const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kHead);
    for (std::size_t i = next++; i < paths.size(); i = next++) {
      const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
      std::size_t got = 0;
      while (got < kHead) {
        const ssize_t n = ::pread(fd, buffer.get() + got, kHead - got, static_cast<off_t>(got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      ::close(fd);
    }
  };
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 1; t < inFlight; ++t) threads.emplace_back(readSome);
  readSome();
  for (std::thread& thread : threads) thread.join();
  return Seconds(Clock::now() - start);
}

// The reader as a card reader that serves one request at a time would have it:
// one read in flight, each head then read by ReadExif, in the run's order.
double OneInFlightSeconds(const std::vector<std::string>& paths) {
  TextList list;
  const Clock::time_point start = Clock::now();
  HeadReader reader(paths, ReadAheadLimits{1, 32});
  while (const PhotoHead* head = reader.Next()) ReadExif(*head, list);
  return Seconds(Clock::now() - start);
}

bool Walked(Form1& form) {
  const FileList& files = *form.Controls().File1;
  return files.ListIndex() == files.ListCount() - 1;
}

double SortRunSeconds(Form1& form) {
  QEventLoop loop;
  const QMetaObject::Connection check = QObject::connect(&form.Timer1(), &RunTimer::timeout, &loop, [&] {
    if (Walked(form)) loop.quit();
  });
  const Clock::time_point start = Clock::now();
  form.Controls().CmdTri->click();
  loop.exec();
  const double seconds = Seconds(Clock::now() - start);
  QObject::disconnect(check);
  return seconds;
}


// One modelled share: the rounds, then the figures. False when it cannot be measured.
bool Measure(double readMilliseconds, int rounds, const fs::path& backup) {
  ModelledDevice share(DeviceMode::kLayer, DeviceCosts{0, 0, readMilliseconds});
  if (!share.Failure().empty()) {
    std::printf("skipped: %s\n", share.Failure().c_str());
    return false;
  }
  if (!LayOut(share.Backing())) {
    std::printf("skipped: %s\n", test::NoSamplePhotos().c_str());
    return false;
  }

  const FixedCalendar calendar;
  Form1 form(calendar, backup.string());
  form.show();
  // The photos of 2008 are kept, a few of every hundred: the status box and the
  // count move as a user sees them.
  form.Controls().CheckJ->click();
  form.Controls().CheckM->click();
  form.Controls().TxtAnnee->setText(QStringLiteral("2008"));
  if (!Choose(form, QFile::decodeName(share.Folder().c_str()))) {
    std::printf("cannot open %s\n", share.Folder().c_str());
    return false;
  }
  const FileList& files = *form.Controls().File1;
  std::vector<std::string> paths;
  for (int i = 0; i < files.ListCount(); ++i) {
    paths.push_back(QFile::encodeName(files.Path() + '/' + files.List(i)).toStdString());
  }
  if (paths.size() != kPhotos) {
    std::printf("the window lists %zu photos of %d\n", paths.size(), kPhotos);
    return false;
  }

  std::vector<double> run, floor, sequential, oneInFlight, requests;
  int kept = -1;
  const std::vector<std::function<void()>> sides = {
      [&] {
        const DeviceCounters before = share.Counters();
        run.push_back(SortRunSeconds(form));
        const DeviceCounters spent = share.Counters() - before;
        requests.push_back(static_cast<double>(spent.read_requests) / kPhotos);
        if (kept < 0) kept = form.List1().Count();
        if (form.List1().Count() != kept) std::printf("the run kept %d photos, then %d\n", kept, form.List1().Count());
      },
      [&] { floor.push_back(FloorSeconds(paths, 8)); },
      [&] { sequential.push_back(FloorSeconds(paths, 1)); },
      [&] { oneInFlight.push_back(OneInFlightSeconds(paths)); }};
  for (int round = 0; round < rounds; ++round) {
    // Each round in another order, so that no side always comes first.
    for (std::size_t s = 0; s < sides.size(); ++s) {
      const std::string why = ModelledDevice::DropCaches();
      if (!why.empty()) {
        std::printf("skipped: cannot drop the page cache: %s\n", why.c_str());
        return false;
      }
      sides[(s + static_cast<std::size_t>(round)) % sides.size()]();
    }
  }

  const Spread runTime = SpreadOf(run);
  const Spread floorTime = SpreadOf(floor);
  const Spread sequentialTime = SpreadOf(sequential);
  const Spread oneTime = SpreadOf(oneInFlight);
  const Spread toFloor = SpreadOf(Ratios(run, floor));
  const Spread toSequential = SpreadOf(Ratios(run, sequential));
  const Spread oneToSequential = SpreadOf(Ratios(oneInFlight, sequential));
  const Spread perPhoto = SpreadOf(requests);
  std::printf("\n%g ms per read request, %d photos (the run keeps %d), %d rounds; min and median:\n", readMilliseconds,
              kPhotos, kept, rounds);
  std::printf("  sort run through the window   %7.3f s %7.3f s\n", runTime.min, runTime.median);
  std::printf("  floor, 8 reads in flight      %7.3f s %7.3f s\n", floorTime.min, floorTime.median);
  std::printf("  one sequential read a photo   %7.3f s %7.3f s\n", sequentialTime.min, sequentialTime.median);
  std::printf("  reader, one read in flight    %7.3f s %7.3f s\n", oneTime.min, oneTime.median);
  std::printf("  sort run / floor                        %.2f    %.2f (goal: at most %.2f, %s)\n", toFloor.min,
              toFloor.median, kFloorGoal, Verdict(toFloor.median <= kFloorGoal));
  std::printf("  sort run / one sequential read          %.2f    %.2f (goal: at most %.2f, %s)\n", toSequential.min,
              toSequential.median, kSequentialGoal, Verdict(toSequential.median <= kSequentialGoal));
  std::printf("  one in flight / one sequential read     %.2f    %.2f (goal: at most %.2f, %s)\n",
              oneToSequential.min, oneToSequential.median, kSequentialGoal,
              Verdict(oneToSequential.median <= kSequentialGoal));
  std::printf("  read requests per photo of the run      %.3f   %.3f (goal: at most %.2f, %s)\n", perPhoto.min,
              perPhoto.median, kRequestsGoal, Verdict(perPhoto.median <= kRequestsGoal));
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string cannot = ModelledDevice::CannotStart();
  if (!cannot.empty()) {
    std::printf("skipped: %s\n", cannot.c_str());
    return 0;
  }
  QApplication app(argc, argv);
  const test::TempFolder scratch;
  if (scratch.path().empty()) return 1;
  for (const double milliseconds : {1.0, 5.0}) {
    if (!Measure(milliseconds, rounds, scratch.path() / "Sauvegarde Ordalis")) return 0;
  }
  return 0;
}
