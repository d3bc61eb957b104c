#include "backup/copy_photo.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace ordalis {
namespace {

namespace fs = std::filesystem;

// A file already bearing the photo's name is replaced by a copy written under a
// name of its own and renamed over it once complete, so that a failed copy never
// leaves a short file where a photo was. The name is not hidden, so that a copy
// cut short by a crash is cleared by the next removal of the backup folder like
// any other entry.
constexpr int kTemporaryNames = 100;

fs::path TemporaryName(const fs::path& folder, int attempt) {
  return folder / ("~ordalis-copy-" + std::to_string(attempt) + ".part");
}

bool SystemCopy(const fs::path& from, const fs::path& to, std::error_code& error) {
  return fs::copy_file(from, to, fs::copy_options::none, error);
}

// The copy bears the source's permissions; a copy of a read-only photo is made
// writable by its owner, so that the next save can clear the backup folder of it.
bool KeepWritable(const fs::path& copy, mode_t source, std::error_code& error) {
  if ((source & S_IWUSR) != 0) return true;
  fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add, error);
  return !error;
}

// Whatever now bears the name was made by the copy: it goes, so that no short
// photo ever stands under a photo's name.
void RemoveMade(const fs::path& made) {
  std::error_code ignored;
  if (fs::is_regular_file(fs::symlink_status(made, ignored))) fs::remove(made, ignored);
}

// The system's copy reports a write cut short by a full disk as a plain input or
// output error; the space left on the disk tells the two apart.
Cause DiskFullOr(Cause cause, const fs::path& target, const struct stat& photo) {
  if (cause != Cause::kDiskError && cause != Cause::kOther) return cause;
  struct statvfs disk {};
  if (::statvfs(target.parent_path().c_str(), &disk) != 0) return cause;
  const auto room = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
  return room < static_cast<unsigned long long>(photo.st_size) ? Cause::kNoSpace : cause;
}

// Copies into a name that was free and checks the result: the system makes the
// file only if nothing, not even a link, bears the name, so a failure can take
// away all it made. kNameTaken when something already bears the name.
Cause CopyChecked(const fs::path& source, const struct stat& photo, const fs::path& target,
                  const FileCopier& copier) {
  std::error_code error;
  const bool copied = copier ? copier(source, target, error) : SystemCopy(source, target, error);
  if (!copied) {
    if (error == std::errc::file_exists) return Cause::kNameTaken;
    RemoveMade(target);
    const Cause cause = DiskFullOr(error ? CauseOf(error) : Cause::kOther, target, photo);
    // The photo was there a moment ago: a missing name is the folder's.
    struct stat still {};
    if (cause == Cause::kVanished && ::stat(source.c_str(), &still) == 0) return Cause::kFolderGone;
    return cause;
  }
  struct stat made {};
  if (::lstat(target.c_str(), &made) != 0) return CauseOf(LastError());
  if (!S_ISREG(made.st_mode) || made.st_size != photo.st_size) {
    RemoveMade(target);
    return Cause::kShortCopy;
  }
  if (!KeepWritable(target, photo.st_mode, error)) {
    RemoveMade(target);
    return CauseOf(error);
  }
  return Cause::kNone;
}

}  // namespace

Cause CopyPhotoInto(const std::string& source, const std::string& folder, const FileCopier& copier) {
  try {
    struct stat photo {};
    if (source.empty()) return Cause::kVanished;
    if (::stat(source.c_str(), &photo) != 0) {
      const Cause cause = CauseOf(LastError());
      return cause == Cause::kPermission ? cause : Cause::kVanished;
    }
    if (!S_ISREG(photo.st_mode)) return Cause::kVanished;
    // A source named with a trailing separator is no file name.
    if (source.back() == '/') return Cause::kVanished;
    if (folder.empty()) return Cause::kFolderGone;
    const fs::path target = fs::path(folder) / fs::path(source).filename();

    // The usual case, a name not yet in the folder, costs what a plain copy does.
    const Cause direct = CopyChecked(source, photo, target, copier);
    if (direct != Cause::kNameTaken) return direct;

    for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
      const fs::path temporary = TemporaryName(folder, attempt);
      // Without overwrite the copy refuses a name already taken, so a file that
      // happens to bear this name is never written over.
      const Cause cause = CopyChecked(source, photo, temporary, copier);
      if (cause == Cause::kNameTaken) continue;
      if (cause != Cause::kNone) return cause;
      std::error_code error;
      fs::rename(temporary, target, error);
      if (error) {
        RemoveMade(temporary);
        return CauseOf(error);
      }
      return Cause::kNone;
    }
    return Cause::kNameTaken;
  } catch (...) {
    return Cause::kOther;
  }
}

std::string CopyPhoto(const std::string& source, const std::string& folder) {
  const Cause cause = CopyPhotoInto(source, folder);
  if (cause == Cause::kNone) return std::string(kCopyOk);
  return std::string(cause == Cause::kVanished ? kCopyNoFile : kCopyFailed);
}

}  // namespace ordalis
