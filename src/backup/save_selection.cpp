#include "backup/save_selection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "backup/delete_dir.h"
#include "backup/paths.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;

// Every entry of the folder, hidden ones included, by name.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    entries.push_back(entry->path().string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

Cause MakeFolder(const std::string& backup) {
  std::error_code error;
  const fs::path parent = fs::path(backup).parent_path();
  if (!parent.empty() && !fs::exists(parent, error)) fs::create_directories(parent, error);
  if (fs::create_directory(backup, error) || IsFolder(backup)) return Cause::kNone;
  if (!error && Exists(backup)) return Cause::kNameTaken;
  return error ? CauseOf(error) : Cause::kOther;
}

}  // namespace

std::error_code FlushFileSystem(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::error_code error;
  if (::syncfs(fd) != 0) error = LastError();
  ::close(fd);
  return error;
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
  const std::string backup = WithoutTrailingSeparators(backupPath);
  if (progress.stop) {
    report.stopped = true;
    return report;
  }

  Cause why = Cause::kNone;
  // The first save finds no folder: nothing to remove is no failure.
  if (!DeleteDir(backup, why) && IsFolder(backup)) {
    report.removalCause = why;
    report.notRemoved = Entries(backup);
  }
  report.folderCause = MakeFolder(backup);

  for (const std::string& photo : photos) {
    if (progress.stop) {
      report.stopped = true;
      return report;
    }
    const Cause cause =
        report.folderCause != Cause::kNone ? report.folderCause : CopyPhotoInto(photo, backup, steps.copy);
    if (cause == Cause::kNone) {
      ++report.copied;
    } else {
      report.notCopied.push_back({photo, cause});
    }
    progress.handled.store(progress.handled.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }

  if (report.folderCause != Cause::kNone) return report;
  if (progress.stop) {
    report.stopped = true;
    return report;
  }
  progress.flushing = true;
  const std::error_code flushed = steps.flush ? steps.flush(backup) : FlushFileSystem(backup);
  if (flushed) {
    // A flush that fails for no cause of its own is the disk's.
    const Cause cause = CauseOf(flushed);
    report.flushCause = cause == Cause::kOther ? Cause::kDiskError : cause;
  }
  return report;
}

}  // namespace ordalis
