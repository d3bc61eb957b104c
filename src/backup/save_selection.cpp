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

// A photo of the selection once its copy is written, or not.
struct Written {
  std::string photo;
  WrittenCopy copy;
  Cause cause = Cause::kNone;
};

// The copies on their way to the device, between the writer and the batches.
// A thread of its own waits for the device to take each copy, in the
// selection's order, and hands it on to the batches at once: the count follows
// the device even while the writer reads a photo slowly. The writer runs a
// few copies ahead of the device, not a page cache ahead, so that a batch ends
// about when its age says, on a slow stick as on a fast disk.
//
// The device is also taken in turns by the writer and by a batch's sync. The
// sync begins once no copy is on its way to the device, and no copy is begun
// while it runs: on ext4 a sync also waits for every copy begun before it
// ends, and a copy still on its way when it begins costs it a second journal
// commit, so that a sync shared with the writer is longer and dearer. A writer
// held up longer than a moment (a photo read slowly from its card) does not
// hold the sync back: the figure moves all the same.
class OnTheWay {
 public:
  // Passes on a copy the device has taken, with its bytes (none once it failed).
  using Hand = std::function<void(Written&, std::int64_t bytes)>;
  OnTheWay(const CopySteps& steps, DiskAtStart disk, Hand hand)
      : steps_(steps), disk_(disk), hand_(std::move(hand)), thread_([this] { Serve(); }) {}
  ~OnTheWay() {
    Drain();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      changed_.notify_all();
    }
    thread_.join();
  }
  OnTheWay(const OnTheWay&) = delete;
  OnTheWay& operator=(const OnTheWay&) = delete;

  // The writer's turn, for writing a copy and starting it on its way: waits
  // while a sync runs or waits.
  void BeginWriting() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !syncWanted_ && !syncing_; });
    writing_ = true;
  }
  // Ends the writer's turn with its copy of bytes, started on its way: waits
  // while the copies before it on their way are as many or as large as a
  // moment of a slow stick's writing, or of a fast disk's queue.
  void EndWriting(Written written, std::int64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kMostCopies && bytesOnTheWay_ < kMostBytes; });
    queue_.push_back({std::move(written), bytes});
    bytesOnTheWay_ += bytes;
    writing_ = false;
    changed_.notify_all();
  }
  // Ends the writer's turn with no copy to pass on.
  void EndWriting() {
    const std::lock_guard<std::mutex> lock(mutex_);
    writing_ = false;
    changed_.notify_all();
  }
  // Returns once every copy passed on is handed to the batches.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !handing_; });
  }

  // A sync's turn: waits until no copy is on its way, for a moment at most.
  void BeginSyncing() {
    static constexpr auto kLongestWait = std::chrono::milliseconds(500);
    std::unique_lock<std::mutex> lock(mutex_);
    syncWanted_ = true;
    changed_.wait_for(lock, kLongestWait, [this] { return !writing_ && queue_.empty(); });
    syncWanted_ = false;
    syncing_ = true;
  }
  void EndSyncing() {
    const std::lock_guard<std::mutex> lock(mutex_);
    syncing_ = false;
    changed_.notify_all();
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closed, and nothing left
      Written& onItsWay = queue_.front().written;
      lock.unlock();
      // A copy is only awaited by this thread, which alone holds it meanwhile.
      if (onItsWay.cause == Cause::kNone) {
        if (const Outcome<void> taken = onItsWay.copy.AwaitWriteBack(steps_); !taken) {
          onItsWay.cause = Told(taken.Why(), disk_);
        }
      }
      lock.lock();
      Written written = std::move(onItsWay);
      const std::int64_t bytes = written.cause == Cause::kNone ? queue_.front().bytes : 0;
      bytesOnTheWay_ -= queue_.front().bytes;
      queue_.pop_front();
      handing_ = true;
      changed_.notify_all();
      lock.unlock();
      // Taken by the device already: a sync need not wait for it.
      hand_(written, bytes);
      lock.lock();
      handing_ = false;
      changed_.notify_all();
    }
  }

  const CopySteps& steps_;
  const DiskAtStart disk_;
  const Hand hand_;
  std::mutex mutex_;
  std::condition_variable changed_;
  static constexpr std::size_t kMostCopies = 8;
  static constexpr std::int64_t kMostBytes = std::int64_t{1} << 20;
  struct Copy {
    Written written;
    std::int64_t bytes;
  };
  std::deque<Copy> queue_;  // the copies on their way to the device, oldest first
  std::int64_t bytesOnTheWay_ = 0;
  bool handing_ = false;  // a copy the device has taken, being handed on
  bool writing_ = false;
  bool syncWanted_ = false;
  bool syncing_ = false;
  bool closed_ = false;
  std::thread thread_;  // last: starts once everything it uses is made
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

}  // namespace

Outcome<void> FlushFolder(int folder) { return SyncToDevice(folder, Sync::kEverything); }

std::vector<Cause> SaveReport::CopyCauses() const {
  std::vector<Cause> causes;
  for (const NotCopied& photo : notCopied) {
    if (std::find(causes.begin(), causes.end(), photo.cause) == causes.end()) causes.push_back(photo.cause);
  }
  return causes;
}

SaveReport SaveSelection(const std::vector<std::string>& photos, const std::string& backupPath,
                         const SaveSteps& steps, SaveProgress& progress) {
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
  if (const Outcome<void> removed = RemoveContent(folder.get(), progress.stop); !removed) {
    report.removalCause = Told(removed.Why(), disk);
  }
  if (progress.stop) {
    report.stopped = true;
    return report;
  }
  report.notRemoved = Leftovers(folder.get(), backup);
  // Hidden entries stay without stopping the removal.
  if (!report.notRemoved.empty() && report.removalCause == Cause::kNone) report.removalCause = Cause::kHiddenEntries;

  // The copies are written under temporary names, passed on once the device
  // has taken them, and made durable a batch at a time, together, on a thread
  // of their own, then named: the count the window shows is of photos that are
  // on the device, and it advances by the batch. The writer waits while a
  // batch is made durable, and writes on while one is named. A stop ends the
  // writing after the copy under way; the copies written by then are still
  // made durable and named. The failures of every thread are recorded in the
  // selection's order, since the batches carry the photos left out in their
  // place. The copies on their way are made after the batches and gone before
  // them; a batch's sync takes its turn through this, set before any copy is
  // written.
  OnTheWay* way = nullptr;
  Pace pace;
  Batches<Written> batches(
      {Pace::kFirst, kBatchCopies,
       std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(kBatchSeconds))},
      [&](std::vector<Written>& batch) {
        pace.Begin();
        std::vector<int> files;
        std::int64_t bytes = 0;
        for (const Written& written : batch) {
          if (written.cause != Cause::kNone) continue;
          files.push_back(written.copy.File());
          bytes += FileBytes(files.back());
        }
        Cause synced = Cause::kNone;
        if (!files.empty()) {
          way->BeginSyncing();
          const Outcome<void> sync = steps.sync ? steps.sync(folder.get(), files) : SyncCopies(folder.get(), files);
          way->EndSyncing();
          if (!sync) synced = Told(FlushFailure(sync.Why()), disk);
        }
        for (Written& written : batch) {
          Cause cause = written.cause;
          std::string name;
          if (cause == Cause::kNone && synced != Cause::kNone) {
            written.copy.Discard();
            cause = synced;
          } else if (cause == Cause::kNone) {
            Outcome<std::string> named = written.copy.Name(steps.copy);
            if (named) {
              name = std::move(*named);
            } else {
              cause = Told(named.Why(), disk);
            }
          }
          if (cause != Cause::kNone) {
            report.notCopied.push_back({written.photo, cause});
          } else {
            ++report.copied;
            if (name != NameOf(written.photo)) report.savedAs.push_back({written.photo, name});
          }
        }
        progress.handled.fetch_add(static_cast<int>(batch.size()), std::memory_order_relaxed);
        batches.SetBytes(pace.Placed(bytes));
      });
  OnTheWay onTheWay(steps.copy, disk,
                    [&batches](Written& written, std::int64_t bytes) { batches.Add(std::move(written), bytes); });
  way = &onTheWay;
  for (std::size_t k = 0; k < photos.size() && !progress.stop; ++k) {
    Written written{photos[k], {}, Cause::kNone};
    batches.AwaitRoom();
    onTheWay.BeginWriting();
    // Each photo's temporary name is its own number: the two batches' copies
    // stand side by side.
    const Outcome<void> copied =
        written.copy.Write(photos[k], folder.get(), steps.copy, progress.stop, static_cast<int>(k));
    if (!copied && progress.stop) {
      onTheWay.EndWriting();
      break;
    }
    if (!copied) written.cause = Told(copied.Why(), disk);
    written.copy.StartWriteBack(steps.copy);
    const std::int64_t bytes = written.cause == Cause::kNone ? FileBytes(written.copy.File()) : 0;
    onTheWay.EndWriting(std::move(written), bytes);
  }
  onTheWay.Drain();
  batches.Finish();
  if (progress.stop) {
    report.stopped = true;
    return report;
  }

  progress.flushing = true;
  if (const Outcome<void> flushed = steps.flush ? steps.flush(folder.get()) : FlushFolder(folder.get()); !flushed) {
    report.flushCause = Told(FlushFailure(flushed.Why()), disk);
  }
  report.removed = IsRemoved(folder.get());
  if (!report.removed) report.moved = Moved(folder.get(), backup, report.movedTo);
  return report;
}

}  // namespace ordalis
