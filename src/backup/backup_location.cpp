/*
 * Chooses the folder that receives the backup and tells an installed program from a copy run in
 * place. Only a copy that is not installed and can write beside itself keeps its backup there;
 * otherwise the pictures folder is used.
 */
#include "backup/backup_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include "backup/paths.h"

namespace ordalis {
namespace {

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Whether this user may make the backup folder beside the executable, or empty
// and refill the one already there.
bool CanWriteIn(const std::string& programFolder) {
  // Making or removing an entry in a folder takes both write and search permission on it, hence
  // the two flags.
  return !programFolder.empty() && ::access(programFolder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string BackupFolderFor(const std::string& programFolder, bool installed,
                            const std::string& picturesFolder) {
  if (!installed && CanWriteIn(programFolder)) return Join(programFolder, kBackupFolderName);
  return Join(picturesFolder, kBackupFolderName);
}

bool IsInstalled(const std::string& programFolder, const std::string& installBinFolder,
                 const std::string& binToDesktopEntry) {
  // Both folders are compared as real paths, so that a symbolic link to the bin folder still
  // matches.
  const std::string here = RealPath(programFolder);
  if (here.empty()) return false;
  if (!installBinFolder.empty() && here == RealPath(installBinFolder)) return true;
  struct stat info {};
  return !binToDesktopEntry.empty() && ::stat(Join(here, binToDesktopEntry).c_str(), &info) == 0 &&
         S_ISREG(info.st_mode);
}

}  // namespace ordalis
