// DeleteDir: removes everything an open folder holds, stopping at the first entry
// it may not remove; never follows a link, never touches hidden entries and never
// enters another file system mounted inside it. The removal works through open
// folders, never by re-resolving a path, so that a name swapped for a link while
// it runs cannot lead it anywhere else.
#pragma once

#include <atomic>

#include "backup/outcome.h"

namespace ordalis {

// Folders nested deeper than this inside the one whose content is removed make
// the removal fail: deeper than any tree a user makes, and a forged deeper one
// is refused rather than held open one descriptor a level.
inline constexpr int kMaxFolderDepth = 256;

// Removes what the open folder holds, subfolders depth first: each folder's
// listing (hidden entries, whose names start with ".", left out) is complete
// before any of its entries goes. The first failure ends the removal at every
// level; what was removed before it stays removed. It fails at:
// - a folder that cannot be listed;
// - a file whose owner has no write permission, which is kept whoever runs this;
// - a subfolder that still holds hidden entries, which are never removed;
// - a subfolder that is a mount point (another device, or another mount of the
//   same device), which is never entered;
// - folders nested deeper than kMaxFolderDepth.
// A link, to a file or a folder, is removed itself. The open folder stays, with
// its hidden entries. stop is read before each entry: once it is set, the
// removal ends there, as a failure of cause kNone and error ECANCELED, since
// nothing failed; no entry is left half-removed. Never throws.
Outcome<void> DeleteDir(int folder, const std::atomic<bool>& stop);

}  // namespace ordalis
