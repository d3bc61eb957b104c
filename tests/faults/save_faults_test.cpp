// The save on a sick device, as root, through the fault layer: a request held
// and let go (after a stop, as a quit does), a read that fails, bad sectors on
// an exFAT and an ext4 stick, a full device, a device gone. In every row the
// outcome and the drive agree: every photo counted is whole under its name,
// byte for byte; nothing short of its photo bears a photo's name; every photo
// not saved is named in the report.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backup/paths.h"
#include "backup/save_selection.h"
#include "support/faulty_device.h"
#include "support/file_helpers.h"
#include "support/jpeg_builder.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;
using test::DeviceCosts;
using test::DeviceMode;
using test::FaultyDevice;
using test::ReadFile;

// A dated photo of about `bytes`, whose bytes after its head are its own, so
// that a copy of the wrong photo, or a hole in one, cannot pass for it.
std::string Photo(int seed, std::size_t bytes) {
  const std::string tiff = test::Tiff(ByteOrder::Intel, {{{0x0132, 2, 20, std::string("2009:09:05 10:00:00\0", 20)}}});
  std::string photo = test::Jpeg(test::ExifSegment(tiff));
  const std::size_t tail = photo.size() - 2;
  std::string fill(bytes > photo.size() ? bytes - photo.size() : 0, '\0');
  for (std::size_t i = 0; i < fill.size(); ++i) fill[i] = static_cast<char>((i * 131 + i / 4096 + seed * 7 + 1) & 0xFF);
  return photo.insert(tail, fill);
}

std::vector<std::string> LayPhotos(const fs::path& folder, int count, std::size_t bytes) {
  fs::create_directories(folder);
  std::vector<std::string> photos;
  for (int k = 0; k < count; ++k) {
    const fs::path path = folder / ("IMG_" + std::to_string(1000 + k) + ".jpg");
    test::WriteFile(path, Photo(k, bytes));
    photos.push_back(path.string());
  }
  return photos;
}

// The report and the backup folder as the device holds it agree.
void ExpectAgreement(const SaveReport& report, const std::vector<std::string>& photos, const fs::path& backup) {
  std::set<std::string> notSaved;
  for (const NotCopied& photo : report.notCopied) notSaved.insert(photo.photo);
  std::set<std::string> savedAs;
  for (const SavedAs& photo : report.savedAs) savedAs.insert(photo.photo);
  EXPECT_TRUE(savedAs.empty()) << "no name was taken, yet a photo was saved under another";
  int counted = 0;
  for (const std::string& photo : photos) {
    const fs::path copy = backup / std::string(NameOf(photo));
    const bool present = fs::exists(copy);
    if (present) {
      EXPECT_TRUE(ReadFile(copy) == ReadFile(photo)) << copy << " is not whole: not its photo's bytes";
    }
    if (notSaved.contains(photo)) continue;
    if (report.stopped && !present) continue;  // not reached before the stop
    ++counted;
    EXPECT_TRUE(present) << photo << " is counted but not on the device";
  }
  EXPECT_EQ(report.copied, counted) << "the count is not of the photos on the device";
  if (!report.stopped) {
    EXPECT_EQ(static_cast<std::size_t>(report.copied) + report.notCopied.size(), photos.size())
        << "a photo neither saved nor named";
  }
}

// A save on a thread of its own, which a stop and the hold let go end.
class SaveRun {
 public:
  SaveRun(std::vector<std::string> photos, std::string backup)
      : photos_(std::move(photos)), backup_(std::move(backup)),
        thread_([this] { report_ = SaveSelection(photos_, backup_, {}, progress_); done_ = true; }) {}
  ~SaveRun() { thread_.join(); }
  SaveRun(const SaveRun&) = delete;
  SaveRun& operator=(const SaveRun&) = delete;

  void Stop() { progress_.stop = true; }
  bool Done() const { return done_; }
  // Once Done.
  const SaveReport& Report() const { return report_; }

 private:
  std::vector<std::string> photos_;
  std::string backup_;
  SaveProgress progress_;
  SaveReport report_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

bool Within(std::chrono::seconds limit, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A request the save makes, held: the save waits on the device, is stopped as
// a quit stops it, and the hold is let go. The photos on the layer too, so that
// a read of one of them is the device's.
struct Hold {
  const char* name;
  const char* kind;
  bool onePhoto;     // the hold is of the third photo's reads alone
  bool oldContent;   // the backup folder holds an old backup to remove
};

void PrintTo(const Hold& hold, std::ostream* out) { *out << hold.name; }

class SaveHeld : public testing::TestWithParam<Hold> {};

TEST_P(SaveHeld, StoppedAndLetGoTheDriveAgreesWithTheReport) {
  if (const std::string why = FaultyDevice::CannotStart(); !why.empty()) GTEST_SKIP() << why;
  const Hold& hold = GetParam();
  FaultyDevice device(DeviceMode::kLayer, DeviceCosts{.write_megabytes_per_second = 40});
  ASSERT_EQ(device.Failure(), "");
  const std::vector<std::string> photos = LayPhotos(device.Folder() / "photos", 8, 300'000);
  const fs::path backup = device.Folder() / "Sauvegarde Ordalis";
  if (hold.oldContent) {
    fs::create_directories(backup / "old");
    for (int k = 0; k < 20; ++k) test::WriteFile(backup / "old" / ("old" + std::to_string(k)), "old");
  }
  ASSERT_EQ(device.Hold(hold.kind, hold.onePhoto ? device.LayerPath(photos[2]) : ""), "");
  {
    SaveRun save(photos, backup.string());
    ASSERT_TRUE(device.AwaitHeld(hold.kind)) << "the save never asked the device for a " << hold.kind;
    save.Stop();
    EXPECT_FALSE(save.Done()) << "the save ended while the device held its " << hold.kind;
    ASSERT_EQ(device.Release(), "");
    ASSERT_TRUE(Within(std::chrono::seconds(30), [&] { return save.Done(); })) << "the save never ended";
    EXPECT_TRUE(save.Report().stopped);
    ExpectAgreement(save.Report(), photos, device.Backing() / "Sauvegarde Ordalis");
  }
}

INSTANTIATE_TEST_SUITE_P(Holds, SaveHeld,
                         testing::Values(Hold{"ReadOfAPhoto", "read", true, false},
                                         Hold{"Write", "write", false, false},
                                         Hold{"Flush", "flush", false, false},
                                         Hold{"Removal", "remove", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fault the device answers with: set before the save, or once the save is
// writing (a write held, the fault set, the hold let go).
struct Fault {
  const char* name;
  DeviceMode mode;
  const char* line;     // the control line; "%photo" stands for the third photo
  bool midSave;         // set while the save waits on a held write
  bool gone;            // the layer ends instead
  int photos;
  std::size_t bytes;
  int rounds = 1;
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class SaveFault : public testing::TestWithParam<Fault> {};

TEST_P(SaveFault, TheDriveAgreesWithTheReport) {
  if (const std::string why = FaultyDevice::CannotStart(); !why.empty()) GTEST_SKIP() << why;
  const Fault& fault = GetParam();
  // A USB stick's pace, so that the writer runs ahead of the device as it does
  // on a real one.
  FaultyDevice device(fault.mode, DeviceCosts{.write_megabytes_per_second = 20, .flush_milliseconds = 30}, 96);
  ASSERT_EQ(device.Failure(), "");
  // The photos are read from beside the device, except where their reading is
  // the fault.
  const bool readFault = std::string(fault.line).find("%photo") != std::string::npos;
  const fs::path source = readFault ? device.Folder() / "photos" : device.Backing() / "photos";
  const std::vector<std::string> photos = LayPhotos(source, fault.photos, fault.bytes);
  const fs::path backup = device.Folder() / "Sauvegarde Ordalis";
  std::string line = fault.line;
  if (readFault) line.replace(line.find("%photo"), 6, device.LayerPath(photos[2]));

  // A fault that shows by chance, as bad sectors do, is given a few saves, each
  // read back from the stick plugged in again.
  for (int round = 0; round < fault.rounds; ++round) {
    SCOPED_TRACE("save " + std::to_string(round + 1));
    SaveReport report;
    if (fault.midSave) {
      ASSERT_EQ(device.Hold("write"), "");
      SaveRun save(photos, backup.string());
      ASSERT_TRUE(device.AwaitHeld("write"));
      if (fault.gone) {
        device.Gone();
      } else {
        ASSERT_EQ(device.Set(line), "");
        ASSERT_EQ(device.Release(), "");
      }
      ASSERT_TRUE(Within(std::chrono::seconds(60), [&] { return save.Done(); })) << "the save never ended";
      report = save.Report();
    } else {
      ASSERT_EQ(device.Set(line), "");
      SaveProgress progress;
      report = SaveSelection(photos, backup.string(), {}, progress);
    }
    EXPECT_FALSE(report.Complete()) << "a save on a failing device told as complete";
    if (!fault.gone) {
      EXPECT_GT(device.Injected(), 0U) << "the fault was never met: the row shows nothing";
    }
    fs::path held = device.Backing() / "Sauvegarde Ordalis";
    if (fault.mode != DeviceMode::kLayer) {
      // The stick pulled out and plugged in again, its bad sectors still there
      // but no longer written: what it holds, not what the kernel kept.
      ASSERT_EQ(device.Set("clear"), "");
      ASSERT_EQ(device.Replug(), "");
      held = backup;
    }
    ExpectAgreement(report, photos, held);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFault,
    testing::Values(
        Fault{"ReadFailsFromAByte", DeviceMode::kLayer, "eio %photo 100000", false, false, 6, 300'000},
        Fault{"NoSpaceMidSave", DeviceMode::kLayer, "enospc", true, false, 6, 300'000},
        Fault{"DeviceGoneMidSave", DeviceMode::kLayer, "", true, true, 6, 300'000},
        // Past the file system's own tables, 1 MiB in every 2 fails to write on
        // the exFAT stick, so that a copy's failed write often meets another
        // copy's flush; on ext4 1 MiB in every 8, which spares the journal.
        Fault{"BadSectorsOnExfat", DeviceMode::kExfat, "bad-sectors 2 8", false, false, 24, 2'500'000, 5},
        Fault{"BadSectorsOnExt4", DeviceMode::kExt4, "bad-sectors 8 23", false, false, 30, 1'000'000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ordalis
