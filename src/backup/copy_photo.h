// One photo copied into an open folder, replacing nothing and never leaving a
// file under a photo's name unless it is whole: CopyPhoto writes it under a
// temporary name and checks it; once the device holds it, it is given the
// photo's name, or a free one beside it when that one is taken.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/outcome.h"

namespace ordalis {

// Writes the photo's bytes into the new, empty copy, both open at their start:
// the system's failure when it could not; ECANCELED when stop cut it short.
using CopyWriter = std::function<Outcome<void>(int photo, int copy, const std::atomic<bool>& stop)>;
// Starts a written copy's data on its way to the device; with wait, returns
// once the device has taken all of it (into its cache: it is not yet durable).
using CopyWriteBack = std::function<Outcome<void>(int copy, bool wait)>;
// Hands the data of written copies, all in one open folder, to their device
// together: the system's failure when any of it may not be there.
using BatchSyncer = std::function<Outcome<void>(int folder, const std::vector<int>& copies)>;
// Gives the file named from in the open folder the name to, replacing nothing:
// EEXIST when something bears it already, in any letter case the drive ignores.
using CopyNamer = std::function<Outcome<void>(int folder, const std::string& from, const std::string& to)>;

// The system's writer: the photo's bytes up to one past the size it had when
// the copy began, so that a photo growing meanwhile shows and a copy always
// ends. A copy begun is finished, unless it is longer than one step of several
// megabytes: stop is heeded between its steps.
Outcome<void> WriteBytes(int photo, int copy, const std::atomic<bool>& stop);
// The system's write-back: sync_file_range, where the file system has it; the
// flush that follows does the whole work where it has not.
Outcome<void> WriteBack(int copy, bool wait);
// The system's syncer: fdatasync, where the file system has it.
Outcome<void> SyncData(int copy);
// The system's batch syncer. Where SyncsWholeDrive, one syncfs: it writes every
// copy's data back, and every name given so far, then flushes the device's
// cache. Elsewhere syncfs may not reach the device (FAT and exFAT send no flush
// from it, nor does a FUSE drive such as exfat-fuse), so each copy is flushed
// back to back (fdatasync), which reaches the device on every drive, and the
// folder's names are not flushed; the save has had the device take every
// copy's data already (WriteBack), so the flushes only flush.
Outcome<void> SyncCopies(int folder, const std::vector<int>& copies);
// ext4, XFS and Btrfs: a syncfs reaches the device, names included.
bool SyncsWholeDrive(int folder);

// To which copies a drive tells a write that failed.
enum class WriteErrors {
  // To the copy's own write-back or flush: every file system the kernel
  // drives keeps the error with the file whose write failed.
  kToTheCopy,
  // Once, to whichever flush of the drive comes first, whatever file it is
  // for: a FUSE drive may write every file through one descriptor of its
  // device, as exfat-fuse does, and its device's error is told only there.
  kToTheNextFlush,
};
// The drive's way, by its file system: a FUSE one (fuse, fuseblk) is taken to
// tell errors to the next flush, since nothing says how it writes.
WriteErrors WriteErrorsOf(int folder);
// The system's namer: renameat2's own refusal to replace, else a link then an
// unlink, else, on a drive that has neither (exFAT, FAT), a look at the name
// just before an ordinary rename.
Outcome<void> GiveName(int folder, const std::string& from, const std::string& to);

// The system's steps, unless a test puts a faulty one in the place of one.
struct CopySteps {
  CopyWriter write;
  CopyNamer name;
  CopyWriteBack writeBack;
};

// A copy written whole under a temporary name of its folder, and not yet given
// its photo's name; removed when it goes unless Name gave it a name.
class WrittenCopy {
 public:
  WrittenCopy() = default;
  ~WrittenCopy();
  WrittenCopy(WrittenCopy&& other) noexcept;
  WrittenCopy& operator=(WrittenCopy&& other) noexcept;
  WrittenCopy(const WrittenCopy&) = delete;
  WrittenCopy& operator=(const WrittenCopy&) = delete;

  // Its data started on its way to the device, and no more: what goes wrong
  // on the way shows when it is awaited.
  void StartWriteBack(const CopySteps& steps);
  // Its data taken by the device, not yet flushed from the device's cache.
  // Done, or the failure, the copy left to its owner to discard or set aside.
  Outcome<void> AwaitWriteBack(const CopySteps& steps);

  // For a copy whose data the device holds: the photo's file name given to it
  // without replacing anything; when that name is taken (a drive that ignores
  // letter case finds "IMG_1.JPG" under "img_1.jpg"), the first free
  // "name (k).ext". The name given, or the failure with the temporary file
  // removed. Renamed before its data is on the device, a copy could outlive a
  // power cut as an empty file under the photo's name.
  Outcome<std::string> Name(const CopySteps& steps);

  // The open copy, while it is written and not yet named.
  int File() const { return file_; }
  const std::string& Source() const { return source_; }
  // The temporary file removed now, if there is one.
  void Discard();
  // The temporary file closed and left in its folder, its name given to the
  // caller, who removes it; empty when there is none.
  std::string SetAside();

 private:
  friend Outcome<WrittenCopy> CopyPhoto(const std::string& source, int folder, const CopySteps& steps,
                                        const std::atomic<bool>& stop, int firstName);
  Outcome<void> Write(const std::string& source, int folder, const CopySteps& steps, const std::atomic<bool>& stop,
                      int firstName);
  // The copy's file made under the first free temporary name.
  Outcome<void> OpenTemporary(int folder, mode_t mode, int firstName);
  Outcome<void> Check(const Outcome<void>& written, int photo, const struct stat& before);

  int folder_ = -1;
  int file_ = -1;
  std::string source_;
  std::string temporary_;
};

// CopyPhoto: the photo at source written into the open folder and checked: the
// copy has the photo's size, and the photo kept its size and modification time
// while it was read. The copy bears the photo's modification and access times
// where the drive takes them. The copy, or the failure with nothing left in the
// folder: ECANCELED when stop cut it short. The temporary names tried begin at
// ~ordalis-copy-<firstName>.part: copies written side by side each begin at a
// number of their own. A photo that is not an existing regular file (a folder
// is not one, a link to a file is) fails as vanished.
Outcome<WrittenCopy> CopyPhoto(const std::string& source, int folder, const CopySteps& steps,
                               const std::atomic<bool>& stop, int firstName = 0);

}  // namespace ordalis
