// The causes a save names, case by case: each system error to its cause, and
// each cause to the words the user reads.
#include "backup/cause.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <string>
#include <system_error>

namespace ordalis {
namespace {

TEST(CauseTest, EachSystemErrorStandsForItsCause) {
  const struct {
    int error;
    Cause cause;
  } cases[] = {
      {0, Cause::kNone},
      {ENOSPC, Cause::kNoSpace},        {EDQUOT, Cause::kNoSpace},      {EFBIG, Cause::kNoSpace},
      {EACCES, Cause::kPermission},     {EPERM, Cause::kPermission},    {EROFS, Cause::kReadOnlyDisk},
      {ENOENT, Cause::kVanished},       {ENOTDIR, Cause::kVanished},    {ESTALE, Cause::kVanished},
      {EEXIST, Cause::kNameTaken},      {EISDIR, Cause::kNameTaken},    {EBUSY, Cause::kMountPoint},
      {EXDEV, Cause::kMountPoint},      {ENOTEMPTY, Cause::kHiddenEntries},
      {ENAMETOOLONG, Cause::kNameRefused}, {EILSEQ, Cause::kNameRefused},
      {EIO, Cause::kDiskError},         {ENODEV, Cause::kDiskError},    {ENXIO, Cause::kDiskError},
      {EINVAL, Cause::kOther},          {EMFILE, Cause::kOther},        {ECANCELED, Cause::kOther},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CauseOf({c.error, std::generic_category()}), c.cause) << std::strerror(c.error);
    EXPECT_EQ(CauseOf({c.error, std::system_category()}), c.cause) << std::strerror(c.error);
  }
  EXPECT_EQ(CauseOf(std::make_error_code(std::future_errc::broken_promise)), Cause::kOther)
      << "an error of another kind than the system's";
}

// A disk that took writes when the save began and answers "read-only" since
// has failed (ext4 makes itself read-only after an input or output error); one
// read-only from the start stays so. No other cause changes with the disk.
TEST(CauseTest, ADiskTurnedReadOnlyDuringTheSaveIsTheDisksError) {
  const struct {
    int error;
    DiskAtStart disk;
    Cause told;
  } cases[] = {
      {EROFS, DiskAtStart::kReadOnly, Cause::kReadOnlyDisk},
      {EROFS, DiskAtStart::kWritable, Cause::kDiskError},
      {EIO, DiskAtStart::kWritable, Cause::kDiskError},
      {EIO, DiskAtStart::kReadOnly, Cause::kDiskError},
      {ENOSPC, DiskAtStart::kWritable, Cause::kNoSpace},
      {ENOSPC, DiskAtStart::kReadOnly, Cause::kNoSpace},
      {ENODEV, DiskAtStart::kWritable, Cause::kDiskError},
      {ENXIO, DiskAtStart::kWritable, Cause::kDiskError},
      {EACCES, DiskAtStart::kWritable, Cause::kPermission},
      {EACCES, DiskAtStart::kReadOnly, Cause::kPermission},
      {EBADMSG, DiskAtStart::kWritable, Cause::kOther},
      {0, DiskAtStart::kWritable, Cause::kNone},
  };
  for (const auto& c : cases) {
    const Cause cause = CauseOf({c.error, std::generic_category()});
    EXPECT_EQ(CauseInSave(cause, c.error, c.disk), c.told)
        << std::strerror(c.error) << (c.disk == DiskAtStart::kWritable ? ", writable" : ", read-only") << " at start";
  }
  EXPECT_EQ(CauseInSave(Cause::kReadOnlyFile, 0, DiskAtStart::kWritable), Cause::kReadOnlyFile)
      << "a read-only file is no read-only disk";
}

// The words stay letter for letter: users and their helpers search for them.
TEST(CauseTest, EachCauseHasItsOwnWords) {
  const struct {
    Cause cause;
    const char* text;
  } cases[] = {
      {Cause::kNone, ""},
      {Cause::kNoSpace, "espace disque insuffisant"},
      {Cause::kPermission, "accès refusé"},
      {Cause::kReadOnlyDisk, "disque en lecture seule"},
      {Cause::kVanished, "photo introuvable"},
      {Cause::kFolderGone, "répertoire de sauvegarde introuvable"},
      {Cause::kShortCopy, "copie incomplète"},
      {Cause::kPhotoChanged, "photo modifiée pendant la copie"},
      {Cause::kReadOnlyFile, "fichier protégé en écriture"},
      {Cause::kHiddenEntries, "fichiers cachés"},
      {Cause::kMountPoint, "un autre disque y est monté"},
      {Cause::kNameTaken, "un autre élément porte ce nom"},
      {Cause::kNameRefused, "nom refusé par le disque"},
      {Cause::kDiskError, "erreur du disque"},
      {Cause::kOther, "erreur système"},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(CauseText(c.cause)), c.text);
}

}  // namespace
}  // namespace ordalis
