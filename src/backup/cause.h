// Why a step of a save failed, in words a user understands: the system's error
// turned into one short French cause, shown in brackets after the summary.
#pragma once

#include <string_view>
#include <system_error>

namespace ordalis {

enum class Cause {
  kNone,
  kNoSpace,
  kPermission,
  kReadOnlyDisk,
  kVanished,
  kFolderGone,
  kShortCopy,
  kPhotoChanged,
  kReadOnlyFile,
  kHiddenEntries,
  kMountPoint,
  kNameTaken,
  kNameRefused,
  kDiskError,
  kOther,
};

// The cause a system error stands for; kOther for one a user could not act on.
Cause CauseOf(const std::error_code& error);

// Whether the backup folder's disk took writes when the save began.
enum class DiskAtStart { kWritable, kReadOnly };

// The cause a failure met during a save is told by, from the cause its error
// stands for. A disk that took writes when the save began and answers
// "read-only" since has failed: ext4 makes itself read-only after an input or
// output error, as when its device fails, is pulled or runs out of blocks. That
// is the disk's error; a disk read-only from the start stays one.
Cause CauseInSave(Cause cause, int error, DiskAtStart disk);

// The cause as shown to the user, UTF-8, without brackets; empty for kNone.
std::string_view CauseText(Cause cause);

}  // namespace ordalis
