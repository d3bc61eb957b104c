#include "backup/save_selection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "backup/batches.h"
#include "backup/delete_dir.h"
#include "backup/fd.h"
#include "backup/open_folder.h"
#include "backup/paths.h"
#include "backup/space_check.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;

std::int64_t FileBytes(int file) {
  struct stat info {};
  return ::fstat(file, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

// Makes the backup folder when missing and opens it, never through a link: a
// link bearing its name goes, and a folder is made in its place.
Outcome<Fd> OpenBackupFolder(const std::string& backup) {
  const std::string name(NameOf(backup));
  const std::string parentPath(FolderOf(backup));
  if (!IsEntryName(name)) return Failure{Cause::kOther, 0, "not a folder's entry", backup};
  std::error_code error;
  if (!fs::exists(parentPath, error)) fs::create_directories(parentPath, error);

  const Fd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return LastFailure("open", parentPath);
  // Round again once only, after removing a link that bore the folder's name.
  for (bool first = true;; first = false) {
    if (::mkdirat(parent.get(), name.c_str(), 0777) == 0) {
      // The new folder's own name reaches the device with the parent.
      ::fsync(parent.get());
    } else if (errno != EEXIST) {
      return LastFailure("mkdirat", parent.get(), name);
    }
    Fd folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder) return folder;
    const Failure notOpened = LastFailure("openat", parent.get(), name);
    struct stat info {};
    if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return notOpened;
    if (S_ISLNK(info.st_mode) && first) {
      if (::unlinkat(parent.get(), name.c_str(), 0) != 0) return LastFailure("unlinkat", parent.get(), name);
      continue;
    }
    if (!S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) return Failure{Cause::kNameTaken, 0, "openat", backup};
    return notOpened;
  }
}

// Every entry the folder still holds, hidden ones included, by full path, sorted.
std::vector<std::string> Leftovers(int folder, const std::string& backup) {
  std::vector<std::string> paths;
  const auto names = Entries(folder, true);
  if (!names) return paths;
  for (const std::string& name : *names) paths.push_back(backup + "/" + name);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Where the open folder is now, when its path no longer leads to it.
bool Moved(int folder, const std::string& backup, std::string& now) {
  struct stat self {};
  struct stat named {};
  if (::fstat(folder, &self) != 0) return false;
  if (::lstat(backup.c_str(), &named) == 0 && named.st_dev == self.st_dev && named.st_ino == self.st_ino) {
    return false;
  }
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
  constexpr std::string_view kDeleted = " (deleted)";
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
    now.assign(path, static_cast<std::size_t>(length));
    if (now.ends_with(kDeleted)) now.clear();
  }
  return true;
}

// A photo of the selection on its way through the save.
struct Written {
  std::size_t index = 0;  // its place in the selection, and its temporary name's number
  WrittenCopy copy;
  Cause cause = Cause::kNone;
  // The drive's errors told before its copy was begun: on a drive that tells
  // them to the next flush, any told since may be this copy's own.
  std::uint64_t errorsBefore = 0;
  bool again = false;  // failed on its way to the device: may be written again
};

// The bytes a batch may hold: what the save has been taking to the device in
// about kBatchSeconds, within a megabyte and kBatchBytes, so that the figure
// moves about that often even on a slow stick. The pace counts the flushes'
// own cost as well as the data's: on a drive flushed copy by copy (exFAT),
// batches hold fewer bytes. The first batch, before any pace is known, is kept
// small.
class Pace {
 public:
  static constexpr std::int64_t kFirst = std::int64_t{2} << 20;
  static constexpr std::int64_t kLeast = std::int64_t{1} << 20;

  void Begin() {
    if (!begun_) start_ = Clock::now();
    begun_ = true;
  }
  std::int64_t Placed(std::int64_t bytes) {
    bytes_ += bytes;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    if (seconds <= 0) return kBatchBytes;
    const auto batch = static_cast<std::int64_t>(static_cast<double>(bytes_) / seconds * kBatchSeconds);
    return std::clamp(batch, kLeast, kBatchBytes);
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool begun_ = false;
  Clock::time_point start_;
  std::int64_t bytes_ = 0;
};


const std::atomic<bool> kNeverStop{false};

// The save's syncer, on the batches' thread: awaits each copy's way to the
// device in order, makes each batch durable together, names its copies, and
// counts a photo once its name is on the device too: with the next batch's
// sync where that is one syncfs, else with a flush of the folder right after
// the batch's names, whichever costs the device no more than one flush.
//
// A copy counts only when nothing since its write has told an error it could
// own. On a drive that tells an error to its copy's own write-back or flush,
// that is the copy's own flush ending well. On a drive that tells it to the
// next flush, whatever copy it is for, it is a flush begun after the copy was
// written ending well with no error told anywhere since the copy was begun:
// an error fails every copy not yet so proven, never only the one whose flush
// met it. A copy that failed on its way to the device, or with its batch, is
// written again once from its photo and made durable alone; it is left out
// if that fails too. A copy that failed by the disk's error keeps its blocks
// until the save ends: freed at once, the bad sectors among them would be
// given to the copy written again, or to the next one.
class Syncer {
 public:
  Syncer(const std::vector<std::string>& photos, int folder, DiskAtStart disk, const SaveSteps& steps,
         SaveReport& report, SaveProgress& progress, std::vector<bool>& told)
      : photos_(photos),
        folder_(folder),
        disk_(disk),
        steps_(steps),
        errorsToTheCopy_((steps.writeErrors ? *steps.writeErrors : WriteErrorsOf(folder)) == WriteErrors::kToTheCopy),
        namesWithTheSync_(SyncsWholeDrive(folder)),
        report_(report),
        progress_(progress),
        told_(told) {}

  // The copies set aside go with the save, however it ends.
  ~Syncer() {
    for (const std::string& name : setAside_) ::unlinkat(folder_, name.c_str(), 0);
  }
  Syncer(const Syncer&) = delete;
  Syncer& operator=(const Syncer&) = delete;

  // Any thread: an error the drive told, which may be any copy's.
  void ErrorSeen() { errors_.fetch_add(1, std::memory_order_acq_rel); }
  std::uint64_t Errors() const { return errors_.load(std::memory_order_acquire); }

  void Take(Written& written) {
    try {
      if (written.cause != Cause::kNone) return;
      // A write-back's error is told once: the copy goes now.
      if (const Outcome<void> taken = written.copy.AwaitWriteBack(steps_.copy); !taken) {
        written.cause = Told(taken.Why(), disk_);
        written.again = true;
        ErrorSeen();
        Drop(written.copy, written.cause);
      }
    } catch (...) {
      written.copy.Discard();
      written.cause = Cause::kOther;
    }
  }

  // The batch durable, its names given, the names before it counted. Holds
  // the device from its sync to the end of any copy written again.
  void Place(std::vector<Written>& batch, Batches<Written>& batches) {
    pace_.Begin();
    batches.Hold();
    std::int64_t bytes = 0;
    try {
      std::vector<int> files;
      for (const Written& written : batch) {
        if (written.cause != Cause::kNone) continue;
        files.push_back(written.copy.File());
        bytes += FileBytes(files.back());
      }
      Outcome<void> synced;
      if (!files.empty() || (namesWithTheSync_ && !named_.empty())) synced = Sync(files);
      // A copy not proven is left out by the disk's error, unless the batch's
      // sync failed by a cause of its own.
      Cause failed = Cause::kDiskError;
      if (!synced) {
        ErrorSeen();
        failed = Told(FlushFailure(synced.Why()), disk_);
      } else if (namesWithTheSync_) {
        Count();
      }
      for (Written& written : batch) {
        if (written.cause == Cause::kNone && !Proven(written, synced)) written.again = true;
        if (written.again) Again(written, failed);
      }
    } catch (...) {
      for (Written& written : batch) {
        written.copy.Discard();
        if (written.cause == Cause::kNone) written.cause = Cause::kOther;
      }
    }
    batches.Release();
    for (Written& written : batch) Name(written);
    batches.SetBytes(pace_.Placed(bytes));
    // Where a batch's sync is one syncfs, the names given wait for the next
    // batch's, which writes them for nothing more, where a flush of the folder
    // would commit the journal once more. Elsewhere the batch's copies are
    // flushed one by one, and the folder is flushed after them: one flush more
    // either way. The names left waiting go with the next batch, which comes
    // a batch's age after the figure last moved at the latest: at the start,
    // or while the writer is held up (a photo read slowly), with no copy, or
    // fewer than the bounds would wait for. The figure moves all the same.
    if (!namesWithTheSync_ && !named_.empty()) {
      if (const Outcome<void> flushed = steps_.flush ? steps_.flush(folder_) : FlushFolder(folder_); flushed) {
        Count();
      } else {
        ErrorSeen();
      }
    }
    if (!named_.empty()) {
      batches.PlaceBy(countedAt_ + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(kBatchSeconds)));
    }
  }

  // The names given since the last sync, held by the device: counted.
  void Count() {
    if (!named_.empty()) countedAt_ = Clock::now();
    for (const auto& [index, name] : named_) {
      ++report_.copied;
      if (name != NameOf(photos_[index])) report_.savedAs.push_back({photos_[index], name});
    }
    progress_.handled.fetch_add(static_cast<int>(named_.size()), std::memory_order_relaxed);
    named_.clear();
  }

 private:
  Outcome<void> Sync(const std::vector<int>& files) {
    return steps_.sync ? steps_.sync(folder_, files) : SyncCopies(folder_, files);
  }

  bool Proven(const Written& written, const Outcome<void>& synced) const {
    return synced && (errorsToTheCopy_ || Errors() == written.errorsBefore);
  }

  // Written again from its photo, made durable alone and proven, or left out
  // with the cause of what failed last.
  // Its temporary name is numbered after every photo's first, so that the
  // copy set aside and the copies still to come keep theirs.
  void Again(Written& written, Cause failed) {
    written.again = false;
    if (written.cause == Cause::kNone) written.cause = failed;
    Drop(written.copy, written.cause);
    written.errorsBefore = Errors();
    Outcome<WrittenCopy> copy = CopyPhoto(photos_[written.index], folder_, steps_.copy, kNeverStop,
                                          static_cast<int>(photos_.size() + written.index));
    if (!copy) {
      written.cause = Told(copy.Why(), disk_);
      if (written.cause == Cause::kDiskError) ErrorSeen();
      return;
    }
    copy->StartWriteBack(steps_.copy);
    if (const Outcome<void> taken = copy->AwaitWriteBack(steps_.copy); !taken) {
      ErrorSeen();
      written.cause = Told(taken.Why(), disk_);
      Drop(*copy, written.cause);
      return;
    }
    const Outcome<void> alone = Sync({copy->File()});
    if (!alone) {
      ErrorSeen();
      written.cause = Told(FlushFailure(alone.Why()), disk_);
      Drop(*copy, written.cause);
      return;
    }
    if (namesWithTheSync_) Count();
    if (!Proven(written, alone)) {
      Drop(*copy, written.cause);
      return;
    }
    written.copy = std::move(*copy);
    written.cause = Cause::kNone;
  }

  // A copy that cannot be counted: set aside when the disk failed it, so that
  // its blocks stay taken until the save ends, else removed.
  void Drop(WrittenCopy& copy, Cause cause) {
    if (cause != Cause::kDiskError) {
      copy.Discard();
      return;
    }
    std::string name = copy.SetAside();
    if (name.empty()) return;
    try {
      setAside_.push_back(name);
    } catch (...) {
      ::unlinkat(folder_, name.c_str(), 0);
    }
  }

  void Name(Written& written) {
    if (written.cause == Cause::kNone) {
      Outcome<std::string> named = Failure{Cause::kOther};
      try {
        named = written.copy.Name(steps_.copy);
      } catch (...) {
        written.copy.Discard();
      }
      if (named) {
        try {
          named_.push_back({written.index, std::move(*named)});
          told_[written.index] = true;
          return;
        } catch (...) {
          // Named, but not to be counted: the next save removes it.
        }
      }
      written.cause = named ? Cause::kOther : Told(named.Why(), disk_);
      if (written.cause == Cause::kDiskError) ErrorSeen();
    }
    try {
      report_.notCopied.push_back({photos_[written.index], written.cause});
    } catch (...) {
      return;  // told as not copied at the end, with the others not told
    }
    told_[written.index] = true;
    progress_.handled.fetch_add(1, std::memory_order_relaxed);
  }

  const std::vector<std::string>& photos_;
  const int folder_;
  const DiskAtStart disk_;
  const SaveSteps& steps_;
  const bool errorsToTheCopy_;
  const bool namesWithTheSync_;  // a batch's sync carries the names given before it
  SaveReport& report_;
  SaveProgress& progress_;
  std::vector<bool>& told_;  // each photo counted, waiting to be, or left out
  std::atomic<std::uint64_t> errors_{0};
  std::vector<std::pair<std::size_t, std::string>> named_;  // named since the last sync
  std::vector<std::string> setAside_;  // temporary names of copies the disk failed
  using Clock = std::chrono::steady_clock;
  Clock::time_point countedAt_ = Clock::now();  // when the figure last moved, or the save began
  Pace pace_;
};

}  // namespace

Outcome<void> FlushFolder(int folder) { return SyncToDevice(folder, Sync::kEverything); }

std::vector<Cause> SaveReport::CopyCauses() const {
  std::vector<Cause> causes;
  for (const NotCopied& photo : notCopied) {
    if (std::find(causes.begin(), causes.end(), photo.cause) == causes.end()) causes.push_back(photo.cause);
  }
  return causes;
}

namespace {

// Every photo not yet counted nor told as not copied, told as not copied for
// no cause known.
void TellTheRest(const std::vector<std::string>& photos, const std::vector<bool>& told, SaveReport& report,
                 SaveProgress& progress) {
  for (std::size_t k = 0; k < photos.size(); ++k) {
    if (k < told.size() && told[k]) continue;
    report.notCopied.push_back({photos[k], Cause::kOther});
    progress.handled.fetch_add(1, std::memory_order_relaxed);
  }
}

SaveReport Save(const std::vector<std::string>& photos, const std::string& backupPath, const SaveSteps& steps,
                SaveProgress& progress) {
  SaveReport report;
  if (progress.stop) {
    report.stopped = true;
    return report;
  }
  const std::string backup = WithoutTrailingSeparators(backupPath);

  const Outcome<Fd> opened = OpenBackupFolder(backup);
  if (!opened) {
    // A disk that refuses the folder's making was read-only from the start.
    report.folderCause = Told(opened.Why(), DiskAtStart::kReadOnly);
    for (const std::string& photo : photos) {
      report.notCopied.push_back({photo, report.folderCause});
      progress.handled.fetch_add(1, std::memory_order_relaxed);
    }
    return report;
  }
  const Fd& folder = *opened;
  // Held until the save ends, or the process does: a second save into the same
  // folder, from this window or another, is turned away before it removes
  // anything. A file system that cannot lock is saved into unlocked.
  if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    report.busy = true;
    return report;
  }
  const DiskAtStart disk = DiskOf(folder.get());
  // A selection that cannot fit even once the old content is gone leaves the
  // old backup as it is. A stop meanwhile is heeded by the removal.
  if (!Fits(SpaceFor(folder.get(), photos, progress.stop))) {
    report.noRoom = true;
    return report;
  }

  // A stop ends the removal between two entries: the old content left is not a
  // failure, and nothing more is done.
  if (steps.removing) steps.removing(progress.stop);
  const Outcome<std::vector<std::string>> old = Entries(folder.get(), true);
  if (const Outcome<void> removed = DeleteDir(folder.get(), progress.stop); !removed) {
    report.removalCause = Told(removed.Why(), disk);
  }
  if (progress.stop) {
    report.stopped = true;
    return report;
  }
  // The removal on the device before the first copy: a drive that gives the
  // freed blocks to the copies at once (exFAT through exfat-fuse) could
  // otherwise, after a power cut, show an old photo's name over a new copy's
  // bytes. Should this flush fail, the copies' own flushes tell the disk's error.
  if (!old || !old->empty()) static_cast<void>(FlushFolder(folder.get()));
  report.notRemoved = Leftovers(folder.get(), backup);
  // Hidden entries stay without stopping the removal.
  if (!report.notRemoved.empty() && report.removalCause == Cause::kNone) report.removalCause = Cause::kHiddenEntries;

  // The writer writes each copy under a temporary name and starts it on its
  // way to the device; the syncer, on the batches' thread, does the rest (see
  // Syncer). The writer waits while a batch holds the device, and writes on
  // while one is named. A stop ends the writing after the copy under way; the
  // copies written by then are still made durable, named and counted. An
  // exception on either thread leaves the photos it held told as not copied,
  // as are the photos after it.
  std::vector<bool> told(photos.size(), false);
  Syncer syncer(photos, folder.get(), disk, steps, report, progress, told);
  bool broken = false;
  {
    const Batches<Written>::Bounds bounds{
        Pace::kFirst, kBatchCopies,
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kBatchSeconds))};
    Batches<Written> batches(
        bounds, [&syncer](Written& written) { syncer.Take(written); },
        [&syncer, &batches](std::vector<Written>& batch) { syncer.Place(batch, batches); });
    try {
      for (std::size_t k = 0; k < photos.size() && !progress.stop; ++k) {
        if (!batches.Begin()) {
          broken = true;
          break;
        }
        Written written{k, {}, Cause::kNone, syncer.Errors()};
        // Each photo's temporary name is its own number: the two batches'
        // copies stand side by side.
        Outcome<WrittenCopy> copied =
            CopyPhoto(photos[k], folder.get(), steps.copy, progress.stop, static_cast<int>(k));
        if (!copied && progress.stop) {
          batches.Abandon();
          break;
        }
        if (copied) {
          written.copy = std::move(*copied);
        } else {
          written.cause = Told(copied.Why(), disk);
          written.again = written.cause == Cause::kDiskError;
          if (written.again) syncer.ErrorSeen();
        }
        written.copy.StartWriteBack(steps.copy);
        const std::int64_t bytes = written.cause == Cause::kNone ? FileBytes(written.copy.File()) : 0;
        batches.Add(std::move(written), bytes);
      }
    } catch (...) {
      broken = true;
    }
    batches.Finish();
  }
  const bool stopped = progress.stop;

  // The last batch's names, and with them the folder's, on the device. After
  // a stop the window is gone and shows no figure: the names are left for the
  // system to write, as any program's, and the quit waits for no flush.
  if (!stopped) {
    progress.flushing = true;
    if (const Outcome<void> flushed = steps.flush ? steps.flush(folder.get()) : FlushFolder(folder.get()); !flushed) {
      report.flushCause = Told(FlushFailure(flushed.Why()), disk);
    }
  }
  syncer.Count();
  if (broken) TellTheRest(photos, told, report, progress);
  if (stopped) {
    report.stopped = true;
    return report;
  }
  try {
    report.removed = IsRemoved(folder.get());
    if (!report.removed) report.moved = Moved(folder.get(), backup, report.movedTo);
  } catch (...) {
    // Where the folder is now stays untold; what was saved is told.
  }
  return report;
}

}  // namespace

SaveReport SaveSelection(const std::vector<std::string>& photos, const std::string& backup, const SaveSteps& steps,
                         SaveProgress& progress) {
  try {
    return Save(photos, backup, steps, progress);
  } catch (...) {
    // Only the steps before the copies can end here: the copies' own tell
    // what they did. Nothing is counted.
    SaveReport report;
    try {
      TellTheRest(photos, {}, report, progress);
    } catch (...) {
      report.notCopied.clear();
    }
    progress.handled = static_cast<int>(photos.size());
    return report;
  }
}

}  // namespace ordalis
