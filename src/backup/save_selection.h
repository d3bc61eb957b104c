// The work of a save, apart from the window: make the backup folder and hold it
// open and locked, empty it, copy the photos into it in batches, each batch on
// the device before its copies bear their names and each photo counted once its
// name is there too, and give an account of every step that failed and why.
// Runs on a thread of its own, and one more that makes the batches durable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/copy_photo.h"
#include "backup/outcome.h"

namespace ordalis {

// Shared with the window while the save runs.
struct SaveProgress {
  std::atomic<int> handled{0};        // photos done with: named on the device, or left out
  std::atomic<bool> flushing{false};  // the folder's names are being written to the device
  // Set by the window: stop after the copy under way, once the copies written
  // are on the device and named.
  std::atomic<bool> stop{false};
};

// Writes the open folder's names to the device; the system's failure when that failed.
using Flusher = std::function<Outcome<void>(int folder)>;

// The system's flush of an open folder: fsync, where the file system has it.
Outcome<void> FlushFolder(int folder);

// Steps a test may put in the place of the system's.
struct SaveSteps {
  CopySteps copy;  // each copy's own steps
  BatchSyncer sync;   // empty: SyncCopies
  // empty: FlushFolder; the closing flush, and the flush of each batch's names
  // where the batch's sync does not carry them (not SyncsWholeDrive)
  Flusher flush;
  std::optional<WriteErrors> writeErrors;  // empty: WriteErrorsOf the backup folder
  // Called as the removal of the old content begins, on the save's thread, with
  // the save's stop: a test holds the save there, as a long removal would.
  std::function<void(const std::atomic<bool>& stop)> removing;
};

// How the copies are batched: a batch is made durable once it holds about
// kBatchBytes (less on a slow device, so that the figure moves about every
// kBatchSeconds), kBatchCopies copies, or kBatchSeconds after the batch before
// it or its own first copy. The writer fills the next batch meanwhile, a few
// copies ahead of the device, and waits while a batch is made durable. Less
// than a second, as the batch's sync comes on top of it, and the figure moves
// by batches, each counted with the sync of the next.
inline constexpr std::int64_t kBatchBytes = std::int64_t{32} << 20;
inline constexpr std::size_t kBatchCopies = 128;
inline constexpr double kBatchSeconds = 0.6;

struct NotCopied {
  std::string photo;
  Cause cause;
};

// A photo saved under another name than its own, which was taken.
struct SavedAs {
  std::string photo;
  std::string name;
};

struct SaveReport {
  bool stopped = false;  // the window asked to stop; nothing more was done
  bool busy = false;     // another save holds the folder; nothing was done
  // The selection cannot fit on the disk even once the old content is gone;
  // nothing was done.
  bool noRoom = false;
  Cause folderCause = Cause::kNone;   // the backup folder could not be made
  Cause removalCause = Cause::kNone;  // the old content was not wholly removed
  std::vector<std::string> notRemoved;  // what stayed of it, full paths, by name
  int copied = 0;
  std::vector<NotCopied> notCopied;  // in the selection's order
  std::vector<SavedAs> savedAs;      // in the selection's order
  Cause flushCause = Cause::kNone;   // the names may not be on the device
  // Set when the backup folder was removed while the save ran, and its copies
  // with it.
  bool removed = false;
  // Set when the backup folder's path no longer led to the folder the photos
  // went into once they were copied: where that folder is now, when known.
  bool moved = false;
  std::string movedTo;

  // Whether nothing went wrong: EndingOf (save_outcome.h) alone tells.
  bool Complete() const;
  // The distinct causes of the photos not copied, in the order first met.
  std::vector<Cause> CopyCauses() const;
};

// Makes the backup folder (and the folders above it when missing), opens it and
// locks it against other saves, removes its content, copies every photo into it
// and flushes its names. From the moment the folder is open, every step works
// through it rather than through its path. Nothing outside the backup folder is
// changed, beyond making the folders above it, or replacing a link that bears
// its name with the folder itself.
SaveReport SaveSelection(const std::vector<std::string>& photos, const std::string& backup,
                         const SaveSteps& steps, SaveProgress& progress);

}  // namespace ordalis
