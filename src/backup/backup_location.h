// Where the backup folder lies: beside the executable for a copy run from its own
// folder, in the user's pictures folder for an installed program or a copy that
// cannot write beside itself.
#pragma once

#include <string>

namespace ordalis {

inline constexpr char kBackupFolderName[] = "Sauvegarde Ordalis";

// programFolder: the folder of the running executable; installed: whether it is
// an installed program; picturesFolder: the user's pictures folder, which need
// not exist yet. The returned path ends in kBackupFolderName.
std::string BackupFolderFor(const std::string& programFolder, bool installed,
                            const std::string& picturesFolder);

// Whether the executable in programFolder is an installed program: its folder is
// the install prefix's bin folder, beside the prefix's share folder that holds the
// program's desktop entry, or it is the bin folder this build installs into.
bool IsInstalled(const std::string& programFolder, const std::string& installBinFolder,
                 const std::string& binToDesktopEntry);

}  // namespace ordalis
