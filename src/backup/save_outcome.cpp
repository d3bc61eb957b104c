/*
 * Turns a save's report into the French lines of the status box and the number of photos counted
 * as saved. EndingOf first reduces the report to one ending, which picks the opening line and
 * decides whether details follow. The details come from the report's own lists, so a fault that
 * did not name the ending can still show below it. The photos listed as left out follow the same
 * rule as the count, which keeps the two in agreement. Nothing here holds state or reads the disk.
 */
#include "backup/save_outcome.h"

#include <initializer_list>
#include <string_view>

#include "backup/cause.h"

namespace ordalis {
namespace {

constexpr std::string_view kSaved =
    // Letter for letter: "fichier" where a folder is meant, the name's apostrophe,
    // the two blanks before "ATTENTION".
    "Retrouvez le fichier de sauvegarde dans le répertoire Ordalis'\r\n"
    "  ATTENTION\r\n"
    "celui-ci est effacé et remplacé à chaque nouvel enregistrement.";
constexpr std::string_view kBusy =
    "Enregistrement impossible : un autre enregistrement est en cours dans ce répertoire.";
// A text that ends with an open bracket is a beginning only: the cause and kCauseEnd must follow
// it, or the bracket stays open.
constexpr std::string_view kNoRoom =
    "Enregistrement impossible : les photos sélectionnées ne tiennent pas sur le disque, "
    "l'ancienne sauvegarde est conservée (";
constexpr std::string_view kFolderNotMade =
    "Enregistrement impossible : le répertoire de sauvegarde n'a pas pu être créé (";
constexpr std::string_view kRemoved =
    "Enregistrement incomplet : le répertoire de sauvegarde a été supprimé pendant "
    "l'enregistrement.";
constexpr std::string_view kMoved =
    "Enregistrement incomplet : le répertoire de sauvegarde a été déplacé ou remplacé pendant "
    "l'enregistrement.";
constexpr std::string_view kNotFlushed =
    "Enregistrement incomplet : les photos n'ont pas pu être écrites sur le disque (";
// The singular has its own pieces, since "copiée" must agree: one photo left out of 12 reads "1
// photo sur 12 non copiée (", then the cause.
constexpr std::string_view kOneNotCopied = "Enregistrement incomplet : 1 photo sur ";
constexpr std::string_view kOneNotCopiedEnd = " non copiée (";
constexpr std::string_view kSomeNotCopied = "Enregistrement incomplet : ";
constexpr std::string_view kSomeNotCopiedOf = " photos sur ";
constexpr std::string_view kSomeNotCopiedEnd = " non copiées (";
constexpr std::string_view kNotRemoved =
    "Enregistrement incomplet : l'ancienne sauvegarde n'a pas pu être effacée entièrement (";
constexpr std::string_view kCauseEnd = ").";
constexpr std::string_view kFolderLine = "Répertoire de sauvegarde : ";
constexpr std::string_view kMovedToLine = "Photos enregistrées dans : ";
constexpr std::string_view kSavedAsLine = "Enregistrée sous : ";
constexpr std::string_view kNotCopiedLine = "Non copiée : ";
constexpr std::string_view kNotRemovedLine = "Non effacé : ";

// The views may point into temporaries, such as those of std::to_string: they live until the
// calling expression ends, and the result holds its own bytes.
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (const std::string_view part : parts) joined += part;
  return joined;
}

// CopyCauses gives each cause once, in the order first met, so ten photos that failed for two
// causes give two texts with one comma between them.
std::string Causes(const std::vector<Cause>& causes) {
  std::string joined;
  for (const Cause cause : causes) {
    if (!joined.empty()) joined += ", ";
    joined += CauseText(cause);
  }
  return joined;
}

// The first line: what went wrong and why.
std::string FirstLine(SaveEnding ending, const SaveReport& report, int photos) {
  switch (ending) {
    case SaveEnding::kBusy: return std::string(kBusy);
    // The report holds only a flag for this ending, so the cause is supplied here.
    case SaveEnding::kNoRoom: return Join({kNoRoom, CauseText(Cause::kNoSpace), kCauseEnd});
    case SaveEnding::kComplete: return std::string(kSaved);
    case SaveEnding::kFolderNotMade:
      return Join({kFolderNotMade, CauseText(report.folderCause), kCauseEnd});
    case SaveEnding::kRemoved: return std::string(kRemoved);
    case SaveEnding::kMoved: return std::string(kMoved);
    case SaveEnding::kNotFlushed:
      return Join({kNotFlushed, CauseText(report.flushCause), kCauseEnd});
    case SaveEnding::kOneNotCopied:
      return Join({kOneNotCopied, std::to_string(photos), kOneNotCopiedEnd,
                   Causes(report.CopyCauses()), kCauseEnd});
    case SaveEnding::kSomeNotCopied:
      return Join({kSomeNotCopied, std::to_string(report.notCopied.size()), kSomeNotCopiedOf,
                   std::to_string(photos), kSomeNotCopiedEnd, Causes(report.CopyCauses()),
                   kCauseEnd});
    case SaveEnding::kNotRemoved:
      return Join({kNotRemoved, CauseText(report.removalCause), kCauseEnd});
    // Gives the empty text below; OutcomeLines returns before asking for it.
    case SaveEnding::kStopped: break;
  }
  return {};
}

// Every photo the count leaves out: those not copied, and all of them once the
// copies made cannot be counted (they may not be on the device, or went with
// the folder).
std::vector<std::string> NotSaved(const SaveReport& report, const std::vector<std::string>& photos) {
  // SavedCount gives either copied or 0, so a difference means that the copies made do not count.
  // With 5 photos, 3 copied and a failed flush, 0 differs from 3 and all 5 are listed.
  if (SavedCount(report) != report.copied) return photos;
  std::vector<std::string> paths;
  for (const NotCopied& photo : report.notCopied) paths.push_back(photo.photo);
  return paths;
}

}  // namespace

// The order of the tests matters, since several fields can be set at once. A folder that could not
// be made also puts every photo in notCopied: with 3 photos, testing that list first would give
// kSomeNotCopied and hide the real cause. A stopped save may likewise carry photos not copied or a
// removal's cause, and must still end as stopped.
SaveEnding EndingOf(const SaveReport& report) {
  if (report.busy) return SaveEnding::kBusy;
  if (report.stopped) return SaveEnding::kStopped;
  if (report.noRoom) return SaveEnding::kNoRoom;
  if (report.folderCause != Cause::kNone) return SaveEnding::kFolderNotMade;
  if (report.removed) return SaveEnding::kRemoved;
  if (report.moved) return SaveEnding::kMoved;
  if (report.flushCause != Cause::kNone) return SaveEnding::kNotFlushed;
  if (report.notCopied.size() == 1) return SaveEnding::kOneNotCopied;
  if (report.notCopied.size() > 1) return SaveEnding::kSomeNotCopied;
  // Tested after the photos: one photo left out and two old entries left behind end as
  // kOneNotCopied, and OutcomeLines still lists both entries.
  if (report.removalCause != Cause::kNone || !report.notRemoved.empty()) return SaveEnding::kNotRemoved;
  return SaveEnding::kComplete;
}

bool SaveReport::Complete() const { return EndingOf(*this) == SaveEnding::kComplete; }

// A stop is not among these, as it may come once the removal of the old content has begun.
bool ChangedNothing(SaveEnding ending) { return ending == SaveEnding::kBusy || ending == SaveEnding::kNoRoom; }

std::vector<std::string> OutcomeLines(const SaveReport& report, const std::string& folder,
                                      const std::vector<std::string>& photos) {
  const SaveEnding ending = EndingOf(report);
  if (ending == SaveEnding::kStopped) return {};
  std::vector<std::string> lines{FirstLine(ending, report, static_cast<int>(photos.size()))};
  if (ChangedNothing(ending)) {
    // Nothing was done: where the backup folder is, as it was, and no more.
    lines.push_back(Join({kFolderLine, folder}));
    return lines;
  }
  if (ending == SaveEnding::kComplete) {
    lines.push_back(folder);
  } else {
    lines.push_back(Join({kFolderLine, folder}));
    // movedTo is empty when the folder's new place could not be read; the first line then tells of
    // the move alone.
    if (report.moved && !report.movedTo.empty()) lines.push_back(Join({kMovedToLine, report.movedTo}));
    for (const std::string& photo : NotSaved(report, photos)) lines.push_back(Join({kNotCopiedLine, photo}));
    for (const std::string& entry : report.notRemoved) lines.push_back(Join({kNotRemovedLine, entry}));
  }
  // A copy named otherwise than its photo is no failure, so a complete save lists these too.
  for (const SavedAs& saved : report.savedAs) {
    lines.push_back(Join({kSavedAsLine, saved.name, " (", saved.photo, ")"}));
  }
  return lines;
}

int SavedCount(const SaveReport& report) {
  // All or nothing: with 7 copied, a failed flush or a removed folder gives 0. A folder only moved
  // still holds its copies, and gives 7.
  return report.flushCause == Cause::kNone && !report.removed ? report.copied : 0;
}

}  // namespace ordalis
