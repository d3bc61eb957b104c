// The real window at work, offscreen: a sort run over 10,000 photos against
// ReadExif alone over the same files, a save of 1,000 photos through the window
// against the same save's work alone, the peak memory of the 10,000-photo run,
// and the processor time the window takes at rest once a run has read every file. Each
// round measures a pair back to back, in alternating order, and the figures are
// the medians of the rounds' ratios, so that a busy machine slows both sides alike.
// Usage: ordalis_window_bench [rounds]   (photos are forged in a temporary folder)
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "choose_folder.h"
#include "backup/save.h"
#include "backup/save_selection.h"
#include "exif/read_exif.h"
#include "selection/calendar.h"
#include "support/jpeg_builder.h"
#include "support/temp_folder.h"
#include "toolkit/dir_list.h"
#include "toolkit/file_list.h"
#include "toolkit/folder.h"
#include "ui/form1.h"
#include "rounds.h"

namespace {

namespace fs = std::filesystem;
using namespace ordalis;
using namespace ordalis::test;
using namespace ordalis::bench;
using Clock = std::chrono::steady_clock;

constexpr int kRunPhotos = 10'000;
constexpr int kSavePhotos = 1'000;
constexpr double kRunGoal = 1.5;
constexpr double kSaveGoal = 1.2;
constexpr double kPeakGoalMb = 150;
constexpr double kRestGoal = 0.01;  // of one core
constexpr double kRestSeconds = 10;

class FixedCalendar final : public Calendar {
 public:
  Today Now() const override { return Today{5, 9, 2009}; }
};

std::string Ascii(const std::string& text) { return text + std::string(1, '\0'); }

std::string Rational(ByteOrder order, std::uint32_t numerator, std::uint32_t denominator) {
  return Number(order, numerator, 4) + Number(order, denominator, 4);
}

// A camera-like photo of about `size` bytes, shaped after the sample photos (some
// fifty entries, an Exif block of a few kilobytes): IFD0, an Exif IFD with the
// usual shooting data and a maker note, a GPS IFD, an interoperability IFD, then
// tables and scan data up to the size.
std::string ForgePhoto(int index, std::size_t size, std::mt19937& random) {
  const ByteOrder order = index % 3 == 0 ? ByteOrder::Motorola : ByteOrder::Intel;
  const std::string stamp = "2009:" + std::string(index % 12 < 9 ? "0" : "") +
                            std::to_string(index % 12 + 1) + ":" +
                            std::string(index % 28 < 9 ? "0" : "") + std::to_string(index % 28 + 1) +
                            " 12:34:56";
  std::uniform_int_distribution<std::uint32_t> noteSize(1024, 8192);
  const std::uint32_t note = noteSize(random);
  const std::vector<Ifd> ifds = {
      {{0x010E, 2, 32, Ascii(std::string(31, ' '))},
       {0x010F, 2, 13, Ascii("Camera Maker")},
       {0x0110, 2, 9, Ascii("Model 10")},
       {0x0112, 3, 1, Number(order, 1, 2)},
       {0x011A, 5, 1, Rational(order, 72, 1)},
       {0x011B, 5, 1, Rational(order, 72, 1)},
       {0x0128, 3, 1, Number(order, 2, 2)},
       {0x0131, 2, 13, Ascii("Firmware 1.0")},
       {0x0132, 2, 20, Ascii(stamp)},
       {0x0213, 3, 1, Number(order, 1, 2)},
       {0x8769, 4, 1, "", {}, 1},
       {0x8825, 4, 1, "", {}, 2}},
      {{0x829A, 5, 1, Rational(order, 1, 125)},
       {0x829D, 5, 1, Rational(order, 28, 10)},
       {0x8822, 3, 1, Number(order, 2, 2)},
       {0x8827, 3, 1, Number(order, 200, 2)},
       {0x9000, 7, 4, "0230"},
       {0x9003, 2, 20, Ascii(stamp)},
       {0x9004, 2, 20, Ascii(stamp)},
       {0x9101, 7, 4, std::string("\1\2\3\0", 4)},
       {0x9102, 5, 1, Rational(order, 3, 1)},
       {0x9201, 10, 1, Rational(order, 6965784, 1000000)},
       {0x9202, 5, 1, Rational(order, 2970854, 1000000)},
       {0x9204, 10, 1, Rational(order, 0, 3)},
       {0x9205, 5, 1, Rational(order, 3, 1)},
       {0x9207, 3, 1, Number(order, 5, 2)},
       {0x9208, 3, 1, Number(order, 0, 2)},
       {0x9209, 3, 1, Number(order, 16, 2)},
       {0x920A, 5, 1, Rational(order, 63, 10)},
       {0x927C, 7, note, std::string(note, 'm')},
       {0x9286, 7, 64, std::string(64, ' ')},
       {0x9290, 2, 3, Ascii("00")},
       {0x9291, 2, 3, Ascii("00")},
       {0xA000, 7, 4, "0100"},
       {0xA001, 3, 1, Number(order, 1, 2)},
       {0xA002, 4, 1, Number(order, 4000, 4)},
       {0xA003, 4, 1, Number(order, 3000, 4)},
       {0xA005, 4, 1, "", {}, 3},
       {0xA217, 3, 1, Number(order, 2, 2)},
       {0xA401, 3, 1, Number(order, 0, 2)},
       {0xA402, 3, 1, Number(order, 0, 2)},
       {0xA403, 3, 1, Number(order, 0, 2)},
       {0xA404, 5, 1, Rational(order, 1, 1)},
       {0xA405, 3, 1, Number(order, 35, 2)},
       {0xA406, 3, 1, Number(order, 0, 2)}},
      {{0x0000, 1, 4, std::string("\2\2\0\0", 4)},
       {0x0001, 2, 2, Ascii("N")},
       {0x0002, 5, 3, Rational(order, 48, 1) + Rational(order, 51, 1) + Rational(order, 2455, 100)},
       {0x0003, 2, 2, Ascii("E")},
       {0x0004, 5, 3, Rational(order, 2, 1) + Rational(order, 21, 1) + Rational(order, 844, 100)},
       {0x0005, 1, 1, std::string(1, '\0')},
       {0x0006, 5, 1, Rational(order, 35, 1)},
       {0x001D, 2, 11, Ascii("2009:09:05")}},
      {{0x0001, 2, 4, Ascii("R98")},
       {0x0002, 7, 4, "0100"}}};

  std::string photo = Bytes({0xFF, 0xD8}) + ExifSegment(Tiff(order, ifds)) +
                      Segment(0xDB, std::string(130, '\x10')) +
                      Segment(0xC0, std::string(15, '\x08')) + Segment(0xDA, std::string(10, '\x11'));
  std::uniform_int_distribution<int> scanByte(0, 0xFE);
  while (photo.size() + 2 < size) photo.push_back(static_cast<char>(scanByte(random)));
  return photo + Bytes({0xFF, 0xD9});
}

void Forge(const fs::path& folder, int count, std::mt19937& random) {
  fs::create_directories(folder);
  std::uniform_int_distribution<std::size_t> size(20 * 1024, 40 * 1024);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%05d.jpg", i);
    std::ofstream(folder / name, std::ios::binary) << ForgePhoto(i, size(random), random);
  }
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The share of one core the window takes while its event loop runs idle.
double ShareOfACoreAtRest(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  const double processorBefore = ProcessorSeconds();
  const Clock::time_point start = Clock::now();
  loop.exec();
  return (ProcessorSeconds() - processorBefore) / Seconds(Clock::now() - start);
}

// Opens folder in the window; the paths of the photos its file list shows, in
// its order, or none when the folder cannot be opened.
std::optional<std::vector<std::string>> OpenFolder(Form1& form, const fs::path& folder) {
  if (!Choose(form, QFile::decodeName(folder.c_str()))) {
    std::printf("cannot open %s\n", folder.c_str());
    return std::nullopt;
  }
  const FileList& files = *form.Controls().File1;
  std::vector<std::string> paths;
  for (int i = 0; i < files.ListCount(); ++i) {
    paths.push_back(QFile::encodeName(files.Path() + '/' + files.List(i)).toStdString());
  }
  return paths;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Lets the event loop run until done() holds after one of Timer1's ticks.
void RunTicksUntil(Form1& form, const std::function<bool()>& done) {
  QEventLoop loop;
  const QMetaObject::Connection check =
      QObject::connect(&form.Timer1(), &RunTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
      });
  loop.exec();
  QObject::disconnect(check);
}

bool Walked(Form1& form) {
  const FileList& files = *form.Controls().File1;
  return files.ListIndex() == files.ListCount() - 1;
}

double SortRunSeconds(Form1& form) {
  const Clock::time_point start = Clock::now();
  form.Controls().CmdTri->click();
  RunTicksUntil(form, [&] { return Walked(form); });
  return Seconds(Clock::now() - start);
}

double ReadExifSeconds(const std::vector<std::string>& paths) {
  TextList list;
  const Clock::time_point start = Clock::now();
  for (const std::string& path : paths) ReadExif(path, list);
  return Seconds(Clock::now() - start);
}

double SaveSeconds(Form1& form) {
  QEventLoop loop;
  QObject::connect(&form.SaveHandler(), &Save::finished, &loop, &QEventLoop::quit);
  const Clock::time_point start = Clock::now();
  form.Controls().CmdEnregistre->click();
  // A save that started holds "Trier" still until its outcome.
  if (!form.Controls().CmdTri->isEnabled()) loop.exec();
  return Seconds(Clock::now() - start);
}

// The save's work alone, as the window's thread runs it.
double SaveWorkSeconds(const std::vector<std::string>& photos, const fs::path& backup) {
  SaveProgress progress;
  const Clock::time_point start = Clock::now();
  SaveSelection(photos, backup.string(), {}, progress);
  return Seconds(Clock::now() - start);
}

// Writes of one measurement must not be flushed during the next.
void Settle(const fs::path& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
  ::sync();
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char* argv[]) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

  const test::TempFolder scratch;
  if (scratch.path().empty()) return 1;
  const fs::path runFolder = scratch.path() / "run";
  const fs::path saveFolder = scratch.path() / "save";
  const fs::path backup = scratch.path() / "Sauvegarde Ordalis";
  std::mt19937 random(2009);
  std::printf("forging %d + %d photos in %s\n", kRunPhotos, kSavePhotos, scratch.path().c_str());
  Forge(runFolder, kRunPhotos, random);
  Forge(saveFolder, kSavePhotos, random);
  ::sync();

  const FixedCalendar calendar;
  Form1 form(calendar, backup.string());
  form.show();
  // Every photo is of 2009: all are kept, the status box gains a line for each.
  form.Controls().CheckJ->click();
  form.Controls().CheckM->click();

  // --- sort run ---------------------------------------------------------------
  const auto runPaths = OpenFolder(form, runFolder);
  if (!runPaths) return 1;
  ReadExifSeconds(*runPaths);  // both measurements find the files in the page cache
  std::vector<double> runTimes;
  std::vector<double> readTimes;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      runTimes.push_back(SortRunSeconds(form));
      readTimes.push_back(ReadExifSeconds(*runPaths));
    } else {
      readTimes.push_back(ReadExifSeconds(*runPaths));
      runTimes.push_back(SortRunSeconds(form));
    }
  }
  if (form.List1().Count() != kRunPhotos) {
    std::printf("the run kept %d photos of %d\n", form.List1().Count(), kRunPhotos);
    return 1;
  }
  const double peak = PeakMegabytes();

  // --- at rest: the run has read every file and stays on until a save ----------
  const bool runOn = form.Timer1().isActive();
  const double atRest = ShareOfACoreAtRest(kRestSeconds);

  // --- save ---------------------------------------------------------------------
  // The save through the window against the same save's work alone, on the same
  // photos: what the window adds (its progress, once a frame) to what the save
  // costs. The save against a plain copy loop is ordalis_save_bench's.
  const auto savePaths = OpenFolder(form, saveFolder);
  if (!savePaths) return 1;
  std::vector<double> saveTimes;
  std::vector<double> workTimes;
  for (int round = 0; round < 3 * rounds; ++round) {
    // The run that gives the save its selection is not timed.
    form.Controls().CmdTri->click();
    RunTicksUntil(form, [&] { return Walked(form); });
    if (form.List1().Count() != kSavePhotos) {
      std::printf("the run kept %d photos of %d\n", form.List1().Count(), kSavePhotos);
      return 1;
    }
    const std::vector<std::string> selection = form.List1().Paths();
    for (int side = 0; side < 2; ++side) {
      Settle(backup);
      if ((side + round) % 2 == 0) {
        saveTimes.push_back(SaveSeconds(form));
        const QString saved = form.Controls().LblNbrphot->text();
        if (saved != QString::number(kSavePhotos)) {
          std::printf("the save copied %s photos of %d\n", qPrintable(saved), kSavePhotos);
          return 1;
        }
      } else {
        workTimes.push_back(SaveWorkSeconds(selection, backup));
      }
    }
  }
  Settle(backup);

  const double runRatio = Median(Ratios(runTimes, readTimes));
  const double saveRatio = Median(Ratios(saveTimes, workTimes));
  std::printf("medians: sort run %.3f s, ReadExif alone %.3f s (%d photos, %d rounds); "
              "save %.3f s, its work alone %.3f s (%d photos, %d rounds)\n",
              Median(runTimes), Median(readTimes), kRunPhotos, rounds, Median(saveTimes),
              Median(workTimes), kSavePhotos, 3 * rounds);
  std::printf("sort run / ReadExif alone = %.2f, median of the rounds' ratios (goal: at most %.1f, %s)\n",
              runRatio, kRunGoal, Verdict(runRatio <= kRunGoal));
  std::printf("save through the window / its work alone = %.2f, median of the rounds' ratios "
              "(goal: at most %.1f, %s)\n",
              saveRatio, kSaveGoal, Verdict(saveRatio <= kSaveGoal));
  std::printf("peak memory of the %d-photo run = %.1f MB (goal: under %.0f MB, %s)\n", kRunPhotos,
              peak, kPeakGoalMb, Verdict(peak < kPeakGoalMb));
  std::printf("at rest after the run (run %s) = %.2f %% of a core over %.0f s (goal: under %.0f %%, %s)\n",
              runOn ? "still on" : "OFF", 100 * atRest, kRestSeconds, 100 * kRestGoal,
              Verdict(runOn && atRest < kRestGoal));
  return 0;
}
