#include "backup/copy_photo.h"

#include <filesystem>
#include <system_error>

namespace ordalis {
namespace {

namespace fs = std::filesystem;

// The copy is written under a name of its own and renamed over the final name
// once complete, so that a failed copy never leaves a short file where a photo
// was. The name is not hidden, so that a copy cut short by a crash is cleared
// by the next removal of the backup folder like any other entry.
constexpr int kTemporaryNames = 100;

fs::path TemporaryName(const fs::path& folder, int attempt) {
  return folder / ("~ordalis-copy-" + std::to_string(attempt) + ".part");
}

}  // namespace

std::string CopyPhoto(const std::string& source, const std::string& folder) {
  try {
    std::error_code error;
    if (source.empty() || !fs::is_regular_file(fs::status(source, error))) {
      return std::string(kCopyNoFile);
    }
    if (folder.empty() || !fs::is_directory(fs::status(folder, error))) {
      return std::string(kCopyFailed);
    }
    const fs::path target = fs::path(folder) / fs::path(source).filename();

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
      // A copy of a read-only photo is kept writable by its owner: the next save
      // must be able to clear the backup folder of it.
      fs::permissions(temporary, fs::perms::owner_write, fs::perm_options::add, error);
      if (!error) fs::rename(temporary, target, error);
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
