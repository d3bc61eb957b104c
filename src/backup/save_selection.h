// The work of a save, apart from the window: empty and remake the backup folder,
// copy the photos into it one by one, flush them to their device, and give an
// account of every step that failed and why. Runs on a thread of its own.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "backup/cause.h"
#include "backup/copy_photo.h"

namespace ordalis {

// Shared with the window while the save runs.
struct SaveProgress {
  std::atomic<int> handled{0};        // photos handled so far, copied or not
  std::atomic<bool> flushing{false};  // the copies are being written to the device
  std::atomic<bool> stop{false};      // set by the window: stop before the next copy
};

// Writes every copy and the backup folder itself to their device; the system's
// error when that failed.
using Flusher = std::function<std::error_code(const std::string& folder)>;

// One flush of the whole file system that holds folder: cheaper, for many
// photos, than one for each copy.
std::error_code FlushFileSystem(const std::string& folder);

// Steps a test may put in the place of the system's.
struct SaveSteps {
  FileCopier copy;  // empty: the system's copy
  Flusher flush;    // empty: FlushFileSystem
};

struct NotCopied {
  std::string photo;
  Cause cause;
};

struct SaveReport {
  bool stopped = false;           // the window asked to stop; nothing more was done
  Cause folderCause = Cause::kNone;  // the backup folder could not be made
  Cause removalCause = Cause::kNone;  // the old content was not wholly removed
  std::vector<std::string> notRemoved;  // what stayed of it, full paths, by name
  int copied = 0;
  std::vector<NotCopied> notCopied;  // in the selection's order
  Cause flushCause = Cause::kNone;  // the copies may not be on the device

  bool Complete() const {
    return !stopped && folderCause == Cause::kNone && removalCause == Cause::kNone &&
           notCopied.empty() && flushCause == Cause::kNone;
  }
  // The distinct causes of the photos not copied, in the order first met.
  std::vector<Cause> CopyCauses() const;
};

// Removes the backup folder's content, makes the folder (and the folders above it
// when missing), copies every photo into it and flushes the copies. Nothing
// outside the backup folder is changed, beyond making the folders above it.
SaveReport SaveSelection(const std::vector<std::string>& photos, const std::string& backup,
                         const SaveSteps& steps, SaveProgress& progress);

}  // namespace ordalis
