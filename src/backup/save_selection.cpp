#include "backup/save_selection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "backup/delete_dir.h"
#include "backup/fd.h"
#include "backup/open_folder.h"
#include "backup/paths.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;

Cause ErrnoCause() { return CauseOf(LastError()); }

// Makes the backup folder when missing and opens it, never through a link: a
// link bearing its name goes, and a folder is made in its place.
Fd OpenBackupFolder(const std::string& backup, Cause& cause) {
  const std::string name(NameOf(backup));
  const std::string parentPath(FolderOf(backup));
  if (!IsEntryName(name)) {
    cause = Cause::kOther;
    return Fd();
  }
  std::error_code error;
  if (!fs::exists(parentPath, error)) fs::create_directories(parentPath, error);

  const Fd parent(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) {
    cause = ErrnoCause();
    return Fd();
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (::mkdirat(parent.get(), name.c_str(), 0777) == 0) {
      // The new folder's own name reaches the device with the parent.
      ::fsync(parent.get());
    } else if (errno != EEXIST) {
      cause = ErrnoCause();
      return Fd();
    }
    Fd folder(::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder) return folder;
    const int openError = errno;
    struct stat info {};
    if (::fstatat(parent.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(info.st_mode) && attempt == 0) {
        if (::unlinkat(parent.get(), name.c_str(), 0) != 0) break;
        continue;
      }
      if (!S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) {
        cause = Cause::kNameTaken;
        return Fd();
      }
    }
    errno = openError;
    break;
  }
  cause = ErrnoCause();
  return Fd();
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

// Places one written copy at a time, on a thread of its own.
class Placer {
 public:
  explicit Placer(std::function<void(WrittenCopy&)> place)
      : place_(std::move(place)), thread_([this] { Serve(); }) {}
  ~Placer() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Placer(const Placer&) = delete;
  Placer& operator=(const Placer&) = delete;

  // Once Wait has returned.
  void Start(WrittenCopy copy) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      job_ = std::move(copy);
    }
    changed_.notify_all();
  }

  // Until the copy started last is placed.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      changed_.wait(lock, [this] { return job_ || ending_; });
      if (!job_) return;
      lock.unlock();
      place_(*job_);
      lock.lock();
      job_.reset();
      changed_.notify_all();
    }
  }

  std::function<void(WrittenCopy&)> place_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<WrittenCopy> job_;
  bool ending_ = false;
  std::thread thread_;
};

void Count(SaveProgress& progress) {
  progress.handled.store(progress.handled.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace

std::error_code FlushFolder(int folder) {
  if (::fsync(folder) == 0) return {};
  // Some file systems keep no folder data of their own to flush.
  if (errno == EINVAL || errno == EOPNOTSUPP) return {};
  return LastError();
}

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

  const Fd folder = OpenBackupFolder(backup, report.folderCause);
  if (!folder) {
    for (const std::string& photo : photos) {
      report.notCopied.push_back({photo, report.folderCause});
      Count(progress);
    }
    return report;
  }
  // Held until the save ends, or the process does: a second save into the same
  // folder, from this window or another, is turned away before it removes
  // anything. A file system that cannot lock is saved into unlocked.
  if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    report.busy = true;
    return report;
  }

  // A stop ends the removal between two entries: the old content left is not a
  // failure, and nothing more is done.
  Cause why = Cause::kNone;
  if (steps.removing) steps.removing(progress.stop);
  if (!RemoveContent(folder.get(), progress.stop, why)) report.removalCause = why;
  if (progress.stop) {
    report.stopped = true;
    return report;
  }
  report.notRemoved = Leftovers(folder.get(), backup);
  // Hidden entries stay without stopping the removal.
  if (!report.notRemoved.empty() && report.removalCause == Cause::kNone) report.removalCause = Cause::kHiddenEntries;

  const CopySteps copySteps{steps.write, steps.sync};
  // Each copy is handed to the device and named on a thread of its own while
  // the next one is written: what is not yet on the device stays within about
  // two photos, and the count the window shows is of photos that are there.
  // The failures of both threads are recorded in the selection's order, since
  // a copy is written only once the one before it is placed.
  Placer placer([&](WrittenCopy& copy) {
    std::string name;
    const std::string& source = copy.Source();
    const Cause cause = copy.Place(copySteps, name);
    if (cause != Cause::kNone) {
      report.notCopied.push_back({source, cause});
    } else {
      ++report.copied;
      if (name != NameOf(source)) report.savedAs.push_back({source, name});
    }
    Count(progress);
  });
  for (const std::string& photo : photos) {
    if (progress.stop) break;
    WrittenCopy copy;
    const Cause cause = copy.Write(photo, folder.get(), copySteps, progress.stop);
    placer.Wait();
    if (cause == Cause::kNone) {
      placer.Start(std::move(copy));
    } else if (progress.stop) {
      break;
    } else {
      report.notCopied.push_back({photo, cause});
      Count(progress);
    }
  }
  placer.Wait();
  if (progress.stop) {
    report.stopped = true;
    return report;
  }

  progress.flushing = true;
  if (const std::error_code flushed = steps.flush ? steps.flush(folder.get()) : FlushFolder(folder.get())) {
    const Cause cause = CauseOf(flushed);
    report.flushCause = cause == Cause::kOther ? Cause::kDiskError : cause;
  }
  report.removed = IsRemoved(folder.get());
  if (!report.removed) report.moved = Moved(folder.get(), backup, report.movedTo);
  return report;
}

}  // namespace ordalis
