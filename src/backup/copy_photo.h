// One photo copied into an open folder, replacing nothing and never leaving a
// file under a photo's name unless it is whole: written under a temporary name,
// checked, handed to the device, then given the photo's name, or a free one
// beside it when that one is taken. CopyPhoto does it all for one photo.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "backup/cause.h"

namespace ordalis {

inline constexpr std::string_view kCopyOk = "OK";
inline constexpr std::string_view kCopyNoFile = "Le fichier n'existe pas";
inline constexpr std::string_view kCopyFailed = "Une erreur c'est produite";

// Returns kCopyOk when folder now holds a whole copy of source; kCopyNoFile when
// source is not an existing regular file (a folder is not one, a link to a file
// is); kCopyFailed when the copy did not happen, for instance when folder does
// not exist or cannot be written. The copy bears the photo's file name, or
// "name (2).ext" and so on when that is taken: nothing in the folder is
// replaced. The source is never changed, and after a failure the folder holds
// what it held before. Never throws.
std::string CopyPhoto(const std::string& source, const std::string& folder);

// Writes the photo's bytes into the new, empty copy, both open at their start:
// the system's error when it could not. ECANCELED when stop cut it short.
using CopyWriter = std::function<std::error_code(int photo, int copy, const std::atomic<bool>& stop)>;
// Hands a written copy's data to its device.
using CopySyncer = std::function<std::error_code(int copy)>;

// The system's writer: the photo's bytes up to one past the size it had when
// the copy began, so that a photo growing meanwhile shows and a copy always
// ends. A copy begun is finished, unless it is longer than one step of several
// megabytes: stop is heeded between its steps.
std::error_code WriteBytes(int photo, int copy, const std::atomic<bool>& stop);
// The system's syncer: fdatasync, where the file system has it.
std::error_code SyncData(int copy);

// The system's steps, unless a test puts a faulty one in the place of one.
struct CopySteps {
  CopyWriter write;
  CopySyncer sync;
};

// A copy written whole under a temporary name of its folder, and not yet given
// its photo's name; removed when it goes unless Place gave it a name.
class WrittenCopy {
 public:
  WrittenCopy() = default;
  ~WrittenCopy();
  WrittenCopy(WrittenCopy&& other) noexcept;
  WrittenCopy& operator=(WrittenCopy&& other) noexcept;
  WrittenCopy(const WrittenCopy&) = delete;
  WrittenCopy& operator=(const WrittenCopy&) = delete;

  // The photo at source written into the open folder and checked: the copy has
  // the photo's size, and the photo kept its size and modification time while
  // it was read. The copy bears the photo's modification and access times where
  // the drive takes them. kNone, or the cause with nothing left in the folder.
  Cause Write(const std::string& source, int folder, const CopySteps& steps, const std::atomic<bool>& stop);

  // Its data handed to the device, then the photo's file name given to it
  // without replacing anything; when that name is taken (a drive that ignores
  // letter case finds "IMG_1.JPG" under "img_1.jpg"), the first free
  // "name (k).ext". kNone with the name given in savedAs, or the cause with the
  // temporary file removed.
  Cause Place(const CopySteps& steps, std::string& savedAs);

  bool IsWritten() const { return file_ >= 0; }
  const std::string& Source() const { return source_; }

 private:
  void Discard();

  int folder_ = -1;
  int file_ = -1;
  std::string source_;
  std::string temporary_;
};

}  // namespace ordalis
