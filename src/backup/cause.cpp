/*
 * Turns the error of a failed file operation into a Cause, and a Cause into the French words for
 * it. CauseOf groups error numbers, CauseInSave then corrects one group by what was known of the
 * disk at the start, and CauseText words the result. Causes such as kShortCopy or kPhotoChanged
 * match no error number, so CauseOf does not return them.
 */
#include "backup/cause.h"

#include <cerrno>

namespace ordalis {

Cause CauseOf(const std::error_code& error) {
  if (!error) return Cause::kNone;
  // Only these two categories carry errno values on Linux; the same number in another category
  // would mean something else.
  if (error.category() != std::generic_category() && error.category() != std::system_category()) {
    return Cause::kOther;
  }
  switch (error.value()) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Cause::kNoSpace;
    case EACCES:
    case EPERM:
      return Cause::kPermission;
    case EROFS:
      return Cause::kReadOnlyDisk;
    case ENOENT:
    case ENOTDIR:
    case ESTALE:
      return Cause::kVanished;
    case EEXIST:
    case EISDIR:
      return Cause::kNameTaken;
    case EBUSY:
    case EXDEV:
      return Cause::kMountPoint;
    case ENOTEMPTY:
      return Cause::kHiddenEntries;
    case ENAMETOOLONG:
    case EILSEQ:
      return Cause::kNameRefused;
    case EIO:
    case ENODEV:
    case ENXIO:
      return Cause::kDiskError;
    default:
      return Cause::kOther;
  }
}

Cause CauseInSave(Cause cause, int error, DiskAtStart disk) {
  // A disk that was writable at the start and now answers EROFS has turned read-only during the
  // save, as Linux file systems can do after an error, so the disk is blamed rather than its
  // mounting.
  if (cause == Cause::kReadOnlyDisk && error == EROFS && disk == DiskAtStart::kWritable) return Cause::kDiskError;
  return cause;
}

std::string_view CauseText(Cause cause) {
  switch (cause) {
    case Cause::kNone:
      return {};
    case Cause::kNoSpace:
      return "espace disque insuffisant";
    case Cause::kPermission:
      return "accès refusé";
    case Cause::kReadOnlyDisk:
      return "disque en lecture seule";
    case Cause::kVanished:
      return "photo introuvable";
    case Cause::kFolderGone:
      return "répertoire de sauvegarde introuvable";
    case Cause::kShortCopy:
      return "copie incomplète";
    case Cause::kPhotoChanged:
      return "photo modifiée pendant la copie";
    case Cause::kReadOnlyFile:
      return "fichier protégé en écriture";
    case Cause::kHiddenEntries:
      return "fichiers cachés";
    case Cause::kMountPoint:
      return "un autre disque y est monté";
    case Cause::kNameTaken:
      return "un autre élément porte ce nom";
    case Cause::kNameRefused:
      return "nom refusé par le disque";
    case Cause::kDiskError:
      return "erreur du disque";
    case Cause::kOther:
      return "erreur système";
  }
  // Reached only by a value outside the enumerators; with no default in the switch, compilers can
  // warn when a new cause has no text.
  return "erreur système";
}

}  // namespace ordalis
