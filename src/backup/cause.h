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

// The cause as shown to the user, UTF-8, without brackets; empty for kNone.
std::string_view CauseText(Cause cause);

}  // namespace ordalis
