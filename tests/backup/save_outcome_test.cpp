// Every way a save ends, and the status box's lines for it, letter for letter:
// a "Non copiée" line for every photo the count leaves out.
#include "backup/save_outcome.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ordalis {
namespace {

// Feeds hand-filled reports to the functions that judge a finished save, with no real save or disk
// involved. Each row of the table holds a function that sets fields on a fresh report, together
// with the ending, the lines and the count expected from it. The single parameterised test applies
// that function, then compares all four answers with the row. Many rows set fields belonging to
// several endings at once, so the table fixes which ending wins as well as its wording.
const std::string kFolder = "/media/clé/Sauvegarde Ordalis";
const std::string kSavedText =
    "Retrouvez le fichier de sauvegarde dans le répertoire Ordalis'\r\n"
    "  ATTENTION\r\n"
    "celui-ci est effacé et remplacé à chaque nouvel enregistrement.";
// Must stay below kFolder: constants in one file are initialised from top to bottom, and this one
// reads it.
const std::string kFolderLine = "Répertoire de sauvegarde : " + kFolder;
// The rows rely on there being five: their copied counts, the "sur 5" in their texts and
// kAllNotCopied all change with this list.
const std::vector<std::string> kPhotos = {"/a/v.jpg", "/a/w.jpg", "/a/x.jpg", "/a/y.jpg", "/a/z.jpg"};
const std::vector<std::string> kAllNotCopied = {"Non copiée : /a/v.jpg", "Non copiée : /a/w.jpg",
                                                "Non copiée : /a/x.jpg", "Non copiée : /a/y.jpg",
                                                "Non copiée : /a/z.jpg"};

// Takes the first list by value, so it can be extended and returned inside a row's initialiser.
std::vector<std::string> Lines(std::vector<std::string> first, const std::vector<std::string>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

struct EndingCase {
  const char* name;
  std::function<void(SaveReport&)> make;
  SaveEnding ending;
  std::vector<std::string> lines;  // for a save of kPhotos
  // What SavedCount must return, which can differ from the copied field: the Moved row sets 5 and
  // expects 0.
  int saved;
};

// GoogleTest prints a failing parameter through this operator, so the row's name appears.
std::ostream& operator<<(std::ostream& out, const EndingCase& c) { return out << c.name; }

class SaveOutcome : public testing::TestWithParam<EndingCase> {};

TEST_P(SaveOutcome, NamesTheEndingAndItsLines) {
  const EndingCase& c = GetParam();
  SaveReport report;
  c.make(report);
  EXPECT_EQ(EndingOf(report), c.ending);
  // Holds in both directions: a row with another ending also proves that Complete() is false.
  EXPECT_EQ(report.Complete(), c.ending == SaveEnding::kComplete);
  EXPECT_EQ(OutcomeLines(report, kFolder, kPhotos), c.lines);
  EXPECT_EQ(SavedCount(report), c.saved);
}

const EndingCase kEndings[] = {
    {"Complete", [](SaveReport& r) { r.copied = 5; }, SaveEnding::kComplete,
     {kSavedText, kFolder}, 5},
    {"CompleteUnderOtherNames",
     [](SaveReport& r) {
       r.copied = 5;
       // Renamed copies still make a complete save. The "%2" must come out unchanged, as it would
       // not if it were taken for a placeholder.
       r.savedAs = {{"/a/x.jpg", "x (2).jpg"}, {"/b/%2.jpg", "%2 (2).jpg"}};
     },
     SaveEnding::kComplete,
     {kSavedText, kFolder, "Enregistrée sous : x (2).jpg (/a/x.jpg)",
      "Enregistrée sous : %2 (2).jpg (/b/%2.jpg)"},
     5},
    {"Busy",
     [](SaveReport& r) {
       r.busy = true;
       // Set along with busy to show that busy wins and that this cause stays out of the text.
       r.folderCause = Cause::kPermission;
     },
     SaveEnding::kBusy,
     {"Enregistrement impossible : un autre enregistrement est en cours dans ce répertoire.",
      kFolderLine},
     0},
    // Nothing was done, and the first line says so: the old backup stays.
    {"NoRoom", [](SaveReport& r) { r.noRoom = true; }, SaveEnding::kNoRoom,
     {"Enregistrement impossible : les photos sélectionnées ne tiennent pas sur le disque, l'ancienne "
      "sauvegarde est conservée (espace disque insuffisant).",
      kFolderLine},
     0},
    {"Stopped",
     [](SaveReport& r) {
       r.stopped = true;
       r.copied = 2;
       // A stopped save gives no lines at all, even with a photo recorded as not copied, yet its
       // count stays 2.
       r.notCopied = {{"/a/x.jpg", Cause::kNoSpace}};
     },
     SaveEnding::kStopped, {}, 2},
    {"FolderNotMade",
     [](SaveReport& r) {
       r.folderCause = Cause::kReadOnlyDisk;
       // The folder's cause outranks removal.
       r.removed = true;
       r.notCopied = {{"/a/x.jpg", Cause::kNoSpace}};
     },
     SaveEnding::kFolderNotMade,
     {"Enregistrement impossible : le répertoire de sauvegarde n'a pas pu être créé (disque en "
      "lecture seule).",
      kFolderLine, "Non copiée : /a/x.jpg"},
     0},
    {"Removed",
     [](SaveReport& r) {
       r.copied = 5;
       r.removed = true;
       // Removal outranks a move, but the new place is still told.
       r.moved = true;
       r.movedTo = "/ailleurs";
     },
     SaveEnding::kRemoved,
     Lines({"Enregistrement incomplet : le répertoire de sauvegarde a été supprimé pendant "
            "l'enregistrement.",
            kFolderLine, "Photos enregistrées dans : /ailleurs"},
           kAllNotCopied),
     0},
    {"Moved",
     [](SaveReport& r) {
       r.copied = 5;
       r.moved = true;
       r.movedTo = "/media/autre/Sauvegarde Ordalis";
       // The move outranks the failed flush, whose cause is not mentioned.
       r.flushCause = Cause::kDiskError;
     },
     SaveEnding::kMoved,
     Lines({"Enregistrement incomplet : le répertoire de sauvegarde a été déplacé ou remplacé pendant "
            "l'enregistrement.",
            kFolderLine, "Photos enregistrées dans : /media/autre/Sauvegarde Ordalis"},
           kAllNotCopied),
     0},
    {"MovedWhereUnknown",
     [](SaveReport& r) {
       r.copied = 5;
       // With no movedTo set, the count stays 5 and no photo is listed, unlike the row above.
       r.moved = true;
     },
     SaveEnding::kMoved,
     {"Enregistrement incomplet : le répertoire de sauvegarde a été déplacé ou remplacé pendant "
      "l'enregistrement.",
      kFolderLine},
     5},
    {"NotFlushed",
     [](SaveReport& r) {
       r.copied = 4;
       r.flushCause = Cause::kNoSpace;
       // Already recorded here, yet listed only once among the five; the first line gives the
       // flush's cause, not this one.
       r.notCopied = {{"/a/x.jpg", Cause::kVanished}};
       r.removalCause = Cause::kHiddenEntries;
     },
     SaveEnding::kNotFlushed,
     Lines({"Enregistrement incomplet : les photos n'ont pas pu être écrites sur le disque (espace "
            "disque insuffisant).",
            kFolderLine},
           kAllNotCopied),
     0},
    {"OneNotCopied",
     [](SaveReport& r) {
       r.copied = 4;
       r.notCopied = {{"/a/x.jpg", Cause::kVanished}};
       r.savedAs = {{"/b/y.jpg", "y (2).jpg"}};
     },
     SaveEnding::kOneNotCopied,
     {"Enregistrement incomplet : 1 photo sur 5 non copiée (photo introuvable).", kFolderLine,
      "Non copiée : /a/x.jpg", "Enregistrée sous : y (2).jpg (/b/y.jpg)"},
     4},
    {"SomeNotCopied",
     [](SaveReport& r) {
       r.copied = 2;
       // Three photos but two causes: the repeated one is named once, in order of first
       // appearance.
       r.notCopied = {{"/a/x.jpg", Cause::kVanished},
                      {"/a/y.jpg", Cause::kPermission},
                      {"/a/z.jpg", Cause::kVanished}};
       // Missing copies outrank leftovers for the first line; the leftover still gets its own
       // line, last.
       r.removalCause = Cause::kHiddenEntries;
       r.notRemoved = {kFolder + "/.cache"};
     },
     SaveEnding::kSomeNotCopied,
     {"Enregistrement incomplet : 3 photos sur 5 non copiées (photo introuvable, accès refusé).",
      kFolderLine, "Non copiée : /a/x.jpg", "Non copiée : /a/y.jpg", "Non copiée : /a/z.jpg",
      "Non effacé : " + kFolder + "/.cache"},
     2},
    {"NotRemoved",
     [](SaveReport& r) {
       r.copied = 5;
       r.removalCause = Cause::kMountPoint;
       // Listed in the order given, not sorted: "/disque" stays ahead of "/.x".
       r.notRemoved = {kFolder + "/disque", kFolder + "/.x"};
     },
     SaveEnding::kNotRemoved,
     {"Enregistrement incomplet : l'ancienne sauvegarde n'a pas pu être effacée entièrement (un "
      "autre disque y est monté).",
      kFolderLine, "Non effacé : " + kFolder + "/disque", "Non effacé : " + kFolder + "/.x"},
     5},
};

INSTANTIATE_TEST_SUITE_P(Endings, SaveOutcome, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<EndingCase>& info) {
                           // Becomes part of the test's name, so each row's name must be unique
                           // and made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ordalis
