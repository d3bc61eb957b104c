// Why a folder asked for by name cannot be opened, in the words the status box
// gives after « Impossible de lire le dossier : ».
#pragma once

#include <string>
#include <string_view>

namespace ordalis {

// The system's error on opening the folder, found again after its listing was
// refused; 0 when it opens now. It may wait on the folder's device.
int FolderError(const std::string& folder);

// The error as a short French cause, without brackets; empty for 0.
std::string_view FolderCauseText(int error);

}  // namespace ordalis
