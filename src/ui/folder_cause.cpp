/*
 * Opens a folder only to learn the system's error, and turns such an error into a short French
 * phrase.
 */
#include "ui/folder_cause.h"

#include <dirent.h>

#include <cerrno>

namespace ordalis {

int FolderError(const std::string& folder) {
  DIR* opened = ::opendir(folder.c_str());
  // A failure must not come out as 0, which means the folder opened, so EIO stands in when errno
  // is 0.
  if (opened == nullptr) return errno != 0 ? errno : EIO;
  ::closedir(opened);
  return 0;
}

std::string_view FolderCauseText(int error) {
  switch (error) {
    case 0:
      return {};
    case ENOENT:
      return "dossier introuvable";
    case ENOTDIR:
      return "ce n'est pas un dossier";
    case EACCES:
    case EPERM:
      return "accès refusé";
    case ENAMETOOLONG:
      return "nom trop long";
    case ELOOP:
      return "trop de liens symboliques";
    case EIO:
    case ENODEV:
    case ENXIO:
    case ESTALE:
      return "erreur du disque";
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return "ressources du système épuisées";
    // Unlisted errors still get a phrase; only 0 gives an empty one.
    default:
      return "erreur du système";
  }
}

}  // namespace ordalis
