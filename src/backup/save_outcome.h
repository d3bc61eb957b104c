// How a save ended, and what the status box says of it: the first line tells
// what went wrong and why, the next where the backup folder is, then every photo
// left out and every entry of the old content left behind.
#pragma once

#include <string>
#include <vector>

#include "backup/save_selection.h"

namespace ordalis {

// Every way a save can end, from its report. When more than one thing went
// wrong, the first of this order names the ending.
enum class SaveEnding {
  kBusy,            // another save held the folder: nothing was done
  kStopped,         // the program ended first: nothing is shown of it
  kNoRoom,          // the selection could not fit on the disk: nothing was done
  kFolderNotMade,   // the backup folder could not be made
  kRemoved,         // the folder was removed while the save ran
  kMoved,           // the folder was moved or replaced while the save ran
  kNotFlushed,      // the names may not be on the device
  kOneNotCopied,    // one photo left out
  kSomeNotCopied,   // more than one photo left out
  kNotRemoved,      // the old content was not wholly removed
  kComplete,        // nothing went wrong: every photo is on the device under the folder
};

// The one place that says how a save ended: complete when nothing went wrong.
SaveEnding EndingOf(const SaveReport& report);

// Whether the save changed nothing, so that the selection stays for a save
// once the cause is gone.
bool ChangedNothing(SaveEnding ending);

// The status box's lines for a save of the photos into `folder`, in the file
// system's own bytes for the paths and UTF-8 for the words: a "Non copiée"
// line for every photo that the count leaves out. A stopped save is not
// reported: no lines.
std::vector<std::string> OutcomeLines(const SaveReport& report, const std::string& folder,
                                      const std::vector<std::string>& photos);

// The photos the count shows as saved: copies whose flush failed may not be on
// the device, and those of a folder removed meanwhile went with it.
int SavedCount(const SaveReport& report);

}  // namespace ordalis
