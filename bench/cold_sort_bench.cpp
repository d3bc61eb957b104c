// The sort run through the real window, offscreen, over 1,000 real photos (the
// sample photos repeated under distinct names) read cold from the slow device
// model's layer. First a cold medium that charges its reads alone, a card
// reader answering each read request after 1 ms or 5 ms, requests in flight
// overlapping. Against it, in the same rounds, with the page cache dropped
// before each: the floor any reader pays, the first 64 KiB of each photo read
// with 8 reads in flight; and one sequential read of each photo's first 64 KiB,
// what a card reader that serves one request at a time allows. The read
// requests the run makes per photo come from the layer's counters.
// Then a network share that charges every request its round trip (lookup,
// getattr, open, listing, read, release...), 2 ms and 10 ms, no caching of
// names or attributes, permissions left to the share (no getattr of the
// kernel's own at each walk and open), lookups in one folder in parallel as kernel NFS and SMB
// clients have them, and then one at a time: from the folder's choice to the
// last count, against a floor that lists the folder once and reads each
// photo's head with 16 in flight; and the window's listing of the folder
// against one listing. Last, the reader alone with 1, 8, 16 and 32 reads in
// flight on three media: the machine's own disk, a card reader that serves one
// read at a time, and the share at 2 ms. As root only (the layer is mounted in a mount namespace
// of the benchmark's own); skipped with the reason otherwise.
// Usage: ordalis_cold_sort_bench [rounds]
// ORDALIS_BENCH_ONLY=reader, =share or =inflight measures one part alone.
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
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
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
constexpr double kShareGoal = 1.1;          // from the choice to the last count, against its floor
constexpr double kSerialShareGoal = 1.05;   // the same, lookups one at a time
constexpr double kListingGoal = 1.2;        // the window's listing against one listing
constexpr int kShareInFlight = 16;          // the floor's reads in flight on a share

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
  HeadReader reader(paths, ReadAheadLimits{.inFlight = 1, .heads = 32, .mostInFlight = 1});
  while (const PhotoHead* head = reader.Next()) ReadExif(*head, list);
  return Seconds(Clock::now() - start);
}

// One pass over the folder's entries, as the floor lists it: the names of its
// photos, in the window's order.
std::vector<std::string> ListOnce(const fs::path& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".jpg") paths.push_back(it->path().string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

double ListingSeconds(const fs::path& folder) {
  const Clock::time_point start = Clock::now();
  const std::vector<std::string> paths = ListOnce(folder);
  const double seconds = Seconds(Clock::now() - start);
  if (paths.size() != kPhotos) std::printf("one listing found %zu photos of %d\n", paths.size(), kPhotos);
  return seconds;
}

// The requests of each type, as " type count...", close and forget left out.
std::string RequestsText(const DeviceCounters& spent) {
  std::string text;
  for (const auto& [type, count] : spent.requests) {
    if (count == 0 || type == "forget" || type == "close") continue;
    text += " " + type + " " + std::to_string(count);
  }
  return text;
}

// The share's floor: the folder listed once, then each photo's head read with
// kShareInFlight reads in flight.
double ShareFloorSeconds(const fs::path& folder) {
  const Clock::time_point start = Clock::now();
  const std::vector<std::string> paths = ListOnce(folder);
  FloorSeconds(paths, kShareInFlight);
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

// Waits until the share has answered every close of the side before: the
// kernel sends them in the background, and each costs the share a round trip
// that the next side would otherwise pay.
void AwaitQuiet(const ModelledDevice& share) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    std::map<std::string, std::uint64_t> requests = share.Counters().requests;
    if (requests["release"] >= requests["open"] && requests["releasedir"] >= requests["opendir"]) return;
    if (Clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The window first shows another folder, so that choosing the share's lists it anew.
bool ChooseAnew(Form1& form, const fs::path& elsewhere, const fs::path& folder) {
  return Choose(form, QFile::decodeName(elsewhere.c_str())) && Choose(form, QFile::decodeName(folder.c_str()));
}

void SetUp(Form1& form) {
  form.show();
  // The photos of 2008 are kept, a few of every hundred: the status box and the
  // count move as a user sees them.
  form.Controls().CheckJ->click();
  form.Controls().CheckM->click();
  form.Controls().TxtAnnee->setText(QStringLiteral("2008"));
}

// The device mounted and the photos laid out on it; else why not, printed.
bool Ready(const ModelledDevice& device) {
  if (!device.Failure().empty()) {
    std::printf("skipped: %s\n", device.Failure().c_str());
    return false;
  }
  if (!LayOut(device.Backing())) {
    std::printf("skipped: %s\n", test::NoSamplePhotos().c_str());
    return false;
  }
  return true;
}

// A share charging every request its round trip: the rounds, then the figures.
// False when it cannot be measured.
bool MeasureShare(double requestMilliseconds, bool serialDirops, int rounds, const fs::path& backup) {
  DeviceCosts costs;
  costs.request_milliseconds = requestMilliseconds;
  costs.serial_dirops = serialDirops;
  costs.kernel_permissions = false;
  ModelledDevice share(DeviceMode::kLayer, costs);
  if (!Ready(share)) return false;
  const FixedCalendar calendar;
  Form1 form(calendar, backup.string());
  SetUp(form);
  const fs::path elsewhere = backup.parent_path();

  std::vector<double> run, floor, listing, oneListing, requests;
  std::string byType, listingRequests, oneListingRequests;
  int kept = -1;
  bool failed = false;
  const std::vector<std::function<void()>> sides = {
      [&] {
        const DeviceCounters before = share.Counters();
        const Clock::time_point start = Clock::now();
        if (!ChooseAnew(form, elsewhere, share.Folder())) failed = true;
        const double choice = Seconds(Clock::now() - start);
        run.push_back(choice + SortRunSeconds(form));
        const DeviceCounters spent = share.Counters() - before;
        std::uint64_t all = 0;
        byType.clear();
        for (const auto& [type, count] : spent.requests) {
          if (type != "forget" && type != "close") all += count;
          if (count >= kPhotos / 10) {
            char text[64];
            std::snprintf(text, sizeof text, " %s %.2f", type.c_str(), static_cast<double>(count) / kPhotos);
            byType += text;
          }
        }
        requests.push_back(static_cast<double>(all) / kPhotos);
        if (kept < 0) kept = form.List1().Count();
        if (form.List1().Count() != kept) std::printf("the run kept %d photos, then %d\n", kept, form.List1().Count());
      },
      [&] { floor.push_back(ShareFloorSeconds(share.Folder())); },
      [&] {
        if (!Choose(form, QFile::decodeName(elsewhere.c_str()))) failed = true;
        const DeviceCounters before = share.Counters();
        const Clock::time_point start = Clock::now();
        if (!Choose(form, QFile::decodeName(share.Folder().c_str()))) failed = true;
        listing.push_back(Seconds(Clock::now() - start));
        listingRequests = RequestsText(share.Counters() - before);
      },
      [&] {
        const DeviceCounters before = share.Counters();
        oneListing.push_back(ListingSeconds(share.Folder()));
        oneListingRequests = RequestsText(share.Counters() - before);
      }};
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t s = 0; s < sides.size(); ++s) {
      const std::string why = ModelledDevice::DropCaches();
      if (!why.empty()) {
        std::printf("skipped: cannot drop the page cache: %s\n", why.c_str());
        return false;
      }
      AwaitQuiet(share);
      sides[(s + static_cast<std::size_t>(round)) % sides.size()]();
      if (failed) {
        std::printf("the window could not open %s\n", share.Folder().c_str());
        return false;
      }
    }
  }
  const Spread runTime = SpreadOf(run);
  const Spread floorTime = SpreadOf(floor);
  const Spread listingTime = SpreadOf(listing);
  const Spread oneListingTime = SpreadOf(oneListing);
  const Spread toFloor = SpreadOf(Ratios(run, floor));
  const Spread toListing = SpreadOf(Ratios(listing, oneListing));
  const Spread perPhoto = SpreadOf(requests);
  const double goal = serialDirops ? kSerialShareGoal : kShareGoal;
  std::printf("\nshare, %g ms per request, no caching, lookups %s, %d photos (the run keeps %d), %d rounds; "
              "min and median:\n",
              requestMilliseconds, serialDirops ? "one at a time" : "in parallel", kPhotos, kept, rounds);
  std::printf("  choice and sort run, window     %7.3f s %7.3f s\n", runTime.min, runTime.median);
  std::printf("  floor, one listing, %d in flight %7.3f s %7.3f s\n", kShareInFlight, floorTime.min, floorTime.median);
  std::printf("  the window's listing            %7.3f s %7.3f s\n", listingTime.min, listingTime.median);
  std::printf("  one listing                     %7.3f s %7.3f s\n", oneListingTime.min, oneListingTime.median);
  std::printf("  run / floor                           %.2f    %.2f (goal: at most %.2f, %s)\n", toFloor.min,
              toFloor.median, goal, Verdict(toFloor.median <= goal));
  std::printf("  window's listing / one listing        %.2f    %.2f (goal: at most %.2f, %s)\n", toListing.min,
              toListing.median, kListingGoal, Verdict(toListing.median <= kListingGoal));
  std::printf("  requests per photo of the run         %.2f    %.2f (all types but close and forget)\n", perPhoto.min,
              perPhoto.median);
  std::printf("  of them, in the last round:%s\n", byType.c_str());
  std::printf("  requests of the window's listing:%s; of one listing:%s\n", listingRequests.c_str(),
              oneListingRequests.c_str());
  return true;
}

// One modelled card reader: the rounds, then the figures. False when it cannot be measured.
bool Measure(double readMilliseconds, int rounds, const fs::path& backup) {
  DeviceCosts costs;
  costs.read_milliseconds = readMilliseconds;
  ModelledDevice share(DeviceMode::kLayer, costs);
  if (!Ready(share)) return false;

  const FixedCalendar calendar;
  Form1 form(calendar, backup.string());
  SetUp(form);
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

// The reader (its heads, then ReadExif on each) in the run's order.
double ReaderSeconds(const std::vector<std::string>& paths, ReadAheadLimits limits) {
  TextList list;
  const Clock::time_point start = Clock::now();
  HeadReader reader(paths, limits);
  while (const PhotoHead* head = reader.Next()) ReadExif(*head, list);
  return Seconds(Clock::now() - start);
}

// The reader's time on one medium with its own reads in flight (16, up to 32
// where reads wait long) and with 1, 8, 16 and 32 held fixed, the page cache
// dropped before each, each against the fastest of those held fixed in the
// same round. False when it cannot be measured.
bool MeasureInFlight(const char* medium, const std::vector<std::string>& paths, int rounds) {
  constexpr std::array<int, 5> kInFlight = {0, 1, 8, 16, 32};  // 0: the reader's own
  std::array<std::vector<double>, kInFlight.size()> times;
  std::array<std::vector<double>, kInFlight.size()> toBest;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t s = 0; s < kInFlight.size(); ++s) {
      const std::size_t side = (s + static_cast<std::size_t>(round)) % kInFlight.size();
      const std::string why = ModelledDevice::DropCaches();
      if (!why.empty()) {
        std::printf("skipped: cannot drop the page cache: %s\n", why.c_str());
        return false;
      }
      const int n = kInFlight[side];
      times[side].push_back(ReaderSeconds(paths, n == 0 ? ReadAheadLimits{}
                                                        : ReadAheadLimits{.inFlight = n, .mostInFlight = n}));
    }
    double best = times[1].back();
    for (std::size_t k = 2; k < kInFlight.size(); ++k) best = std::min(best, times[k].back());
    for (std::size_t k = 0; k < kInFlight.size(); ++k) toBest[k].push_back(times[k].back() / best);
  }
  std::printf("\n%s, %zu photos, %d rounds; the reader's time, min and median, and against the fastest "
              "fixed number in its round, min and median:\n",
              medium, paths.size(), rounds);
  for (std::size_t k = 0; k < kInFlight.size(); ++k) {
    const Spread time = SpreadOf(times[k]);
    const Spread ratio = SpreadOf(toBest[k]);
    char label[32];
    if (kInFlight[k] == 0) {
      std::snprintf(label, sizeof label, "its own (16, or 32)");
    } else {
      std::snprintf(label, sizeof label, "%d in flight", kInFlight[k]);
    }
    std::printf("  %-19s %7.3f s %7.3f s   %.2f %.2f\n", label, time.min, time.median, ratio.min, ratio.median);
  }
  return true;
}

// How many reads in flight suit each medium: the machine's own disk, a card
// reader that serves one request at a time, a share. False when it cannot be measured.
bool MeasureReadsInFlight(int rounds, const fs::path& scratch) {
  const fs::path disk = scratch / "disk";
  std::error_code error;
  fs::create_directories(disk, error);
  if (error || !LayOut(disk)) {
    std::printf("skipped: %s\n", test::NoSamplePhotos().c_str());
    return false;
  }
  if (!MeasureInFlight("the machine's own disk", ListOnce(disk), rounds)) return false;
  fs::remove_all(disk, error);

  DeviceCosts reader;
  reader.read_milliseconds = 1;
  reader.one_at_a_time = true;
  ModelledDevice cardReader(DeviceMode::kLayer, reader);
  if (!Ready(cardReader)) return false;
  if (!MeasureInFlight("a card reader serving one read at a time, 1 ms each", ListOnce(cardReader.Folder()), rounds)) {
    return false;
  }

  DeviceCosts share;
  share.request_milliseconds = 2;
  share.kernel_permissions = false;
  ModelledDevice shared(DeviceMode::kLayer, share);
  if (!Ready(shared)) return false;
  return MeasureInFlight("a share, 2 ms per request, no caching", ListOnce(shared.Folder()), rounds);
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
  // ORDALIS_BENCH_ONLY=reader, =share or =inflight measures one part alone.
  const QByteArray only = qgetenv("ORDALIS_BENCH_ONLY");
  const fs::path backup = scratch.path() / "Sauvegarde Ordalis";
  if (only.isEmpty() || only == "reader") {
    for (const double milliseconds : {1.0, 5.0}) {
      if (!Measure(milliseconds, rounds, backup)) return 0;
    }
  }
  if (only.isEmpty() || only == "share") {
    for (const bool serial : {false, true}) {
      for (const double milliseconds : {2.0, 10.0}) {
        if (!MeasureShare(milliseconds, serial, rounds, backup)) return 0;
      }
    }
  }
  if ((only.isEmpty() || only == "inflight") && !MeasureReadsInFlight(rounds, scratch.path())) return 0;
  return 0;
}
