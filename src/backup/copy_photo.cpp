#include "backup/copy_photo.h"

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

// The copy bears the source's permissions; a copy of a read-only photo is made
// writable by its owner, so that the next save can clear the backup folder of it.
bool KeepWritable(const fs::path& copy, const fs::file_status& source, std::error_code& error) {
  if ((source.permissions() & fs::perms::owner_write) != fs::perms::none) return true;
  fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add, error);
  return !error;
}

// Into a name that was free: the system makes the file only if nothing, not even
// a link, bears the name, so a failure can take away all it made.
enum class Direct { kDone, kFailed, kNameTaken };

Direct CopyToFreeName(const fs::path& source, const fs::file_status& status, const fs::path& target) {
  std::error_code error;
  if (!fs::copy_file(source, target, fs::copy_options::none, error)) {
    if (error == std::errc::file_exists) return Direct::kNameTaken;
    // Whatever now bears the name was made by this call: a copy cut short.
    std::error_code ignored;
    if (fs::is_regular_file(fs::symlink_status(target, ignored))) fs::remove(target, ignored);
    return Direct::kFailed;
  }
  if (!KeepWritable(target, status, error)) {
    std::error_code ignored;
    fs::remove(target, ignored);
    return Direct::kFailed;
  }
  return Direct::kDone;
}

}  // namespace

std::string CopyPhoto(const std::string& source, const std::string& folder) {
  try {
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (source.empty() || !fs::is_regular_file(status)) return std::string(kCopyNoFile);
    if (folder.empty()) return std::string(kCopyFailed);
    const fs::path target = fs::path(folder) / fs::path(source).filename();

    // The usual case, a name not yet in the folder, costs what a plain copy does.
    switch (CopyToFreeName(source, status, target)) {
      case Direct::kDone:
        return std::string(kCopyOk);
      case Direct::kFailed:
        return std::string(kCopyFailed);
      case Direct::kNameTaken:
        break;
    }

    for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
      const fs::path temporary = TemporaryName(folder, attempt);
      // Without overwrite the copy refuses a name already taken, so a file that
      // happens to bear this name is never written over.
      if (!fs::copy_file(source, temporary, fs::copy_options::none, error)) {
        if (error == std::errc::file_exists) continue;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return std::string(kCopyFailed);
      }
      if (KeepWritable(temporary, status, error)) fs::rename(temporary, target, error);
      if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return std::string(kCopyFailed);
      }
      return std::string(kCopyOk);
    }
    return std::string(kCopyFailed);
  } catch (...) {
    return std::string(kCopyFailed);
  }
}

}  // namespace ordalis
