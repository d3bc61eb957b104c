// How a step answers: what it made, or the failure with its cause, the
// system's error and where it came from, and the one line the journal gets of
// a failure of no known cause; and a flush or a write-back where the file
// system has none to do.
#include "backup/outcome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/copy_photo.h"
#include "backup/fd.h"
#include "backup/open_folder.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"

namespace ordalis {
namespace {

Outcome<Fd> Piped(int ends[2]) {
  if (::pipe(ends) != 0) return LastFailure("pipe", "");
  ::close(ends[1]);
  return Fd(ends[0]);
}

TEST(OutcomeTest, CarriesWhatWasMadeEvenWhenItCannotBeCopied) {
  int ends[2] = {-1, -1};
  Outcome<Fd> made = Piped(ends);
  ASSERT_TRUE(made);
  const Fd kept = std::move(*made);
  EXPECT_EQ(kept.get(), ends[0]);
  EXPECT_FALSE(*made) << "the descriptor moved out, so it is closed once";

  const Outcome<std::string> named(std::string("IMG_1.JPG"));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->size(), 9U);
  EXPECT_EQ(*named, "IMG_1.JPG");
}

TEST(OutcomeTest, AFailureKeepsItsCauseAndTheSystemsError) {
  const Outcome<std::string> full = SystemFailure(ENOSPC);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.Why(), (Failure{Cause::kNoSpace, ENOSPC}));

  const Outcome<void> changed = Failure{Cause::kPhotoChanged};
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.Why(), (Failure{Cause::kPhotoChanged, 0})) << "no system call failed";

  EXPECT_TRUE(Outcome<void>()) << "a step that makes nothing is done until it fails";
}

// Taken at the call: the call's name and the path, found through the open
// folder, errno read before anything could change it.
TEST(OutcomeTest, AFailureCarriesTheCallAndThePathItCameFrom) {
  const test::TempFolder temp;
  const Fd folder(::open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  ASSERT_NE(::openat(folder.get(), "missing.jpg", O_RDONLY), 0);
  const Failure missing = LastFailure("openat", folder.get(), "missing.jpg");
  EXPECT_EQ(missing, (Failure{Cause::kVanished, ENOENT, "openat", (temp.path() / "missing.jpg").string()}));
  EXPECT_NE(missing, (Failure{Cause::kVanished, ENOENT, "renameat2", (temp.path() / "missing.jpg").string()}))
      << "another call is another failure";
  EXPECT_NE(missing, (Failure{Cause::kVanished, ENOENT})) << "a failure with no context is another one";

  ASSERT_NE(::fsync(-1), 0);
  EXPECT_EQ(LastFailure("fsync", -1), (Failure{Cause::kOther, EBADF, "fsync", "?"})) << "no file to name";
  ASSERT_NE(::mkdir("/proc/ordalis", 0777), 0);
  const Failure refused = LastFailure("mkdir", std::string_view("/proc/ordalis"));
  EXPECT_EQ(refused.call, "mkdir");
  EXPECT_EQ(refused.path, "/proc/ordalis");
  EXPECT_NE(refused.error, 0);
}

// One line for the journal: the cause, the call, the path (no byte of which
// can cut the line or reach a terminal as a command), and the system's error
// by its text, name and number, none of them translated.
TEST(OutcomeTest, AFailureOfNoKnownCauseWritesOneLineWithItsCallPathAndError) {
  const struct {
    const char* what;
    Failure failure;
    DiskAtStart disk;
    std::vector<std::string> lines;
  } cases[] = {
      {"an error of no known cause", SystemFailure(EBADMSG, "syncfs", "/media/stick/Sauvegarde Ordalis"),
       DiskAtStart::kWritable,
       {"ordalis: erreur système: syncfs \"/media/stick/Sauvegarde Ordalis\": Bad message (EBADMSG 74)"}},
      {"the disk's input or output error", SystemFailure(EIO, "fdatasync", "/m/S/~ordalis-copy-3.part"),
       DiskAtStart::kWritable,
       {"ordalis: erreur du disque: fdatasync \"/m/S/~ordalis-copy-3.part\": Input/output error (EIO 5)"}},
      {"a disk turned read-only during the save", SystemFailure(EROFS, "openat", "/m/S/~ordalis-copy-7.part"),
       DiskAtStart::kWritable,
       {"ordalis: erreur du disque: openat \"/m/S/~ordalis-copy-7.part\": Read-only file system (EROFS 30)"}},
      {"a path that would cut the line", SystemFailure(EIO, "renameat2", "/m/a\nb\\c\x1B[2J\xC3\xA9.jpg"),
       DiskAtStart::kWritable,
       {"ordalis: erreur du disque: renameat2 \"/m/a\\x0Ab\\\\c\\x1B[2J\\xC3\\xA9.jpg\": Input/output error (EIO 5)"}},
      {"no system call failed", Failure{Cause::kOther, 0, "nested too deep", "/m/S/a"}, DiskAtStart::kWritable,
       {"ordalis: erreur système: nested too deep \"/m/S/a\": no system error"}},
      {"a disk read-only from the start, which the user can act on", SystemFailure(EROFS, "openat", "/m/S/x"),
       DiskAtStart::kReadOnly, {}},
      {"a full disk", SystemFailure(ENOSPC, "write", "/m/S/x"), DiskAtStart::kWritable, {}},
      {"a photo gone", SystemFailure(ENOENT, "open", "/p/x.jpg"), DiskAtStart::kWritable, {}},
  };
  for (const auto& c : cases) {
    test::CapturedStderr captured;
    ASSERT_TRUE(captured.Capturing());
    const Cause told = Told(c.failure, c.disk);
    EXPECT_EQ(captured.Lines(), c.lines) << c.what;
    EXPECT_EQ(told, CauseInSave(c.failure.cause, c.failure.error, c.disk)) << c.what;
  }
}

// A pipe keeps no data to flush, as some file systems keep none: the flush has
// nothing to do, for a copy's data or a folder's names alike.
TEST(OutcomeTest, AFlushWithNothingToFlushIsDoneAndAFailedOneIsTheDisks) {
  int ends[2] = {-1, -1};
  const Outcome<Fd> pipe = Piped(ends);
  ASSERT_TRUE(pipe);
  for (const Sync what : {Sync::kData, Sync::kEverything}) {
    EXPECT_TRUE(SyncToDevice(pipe->get(), what)) << (what == Sync::kData ? "fdatasync" : "fsync");
    const Outcome<void> closed = SyncToDevice(-1, what);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.Why().error, EBADF);
    EXPECT_EQ(FlushFailure(closed.Why()).cause, Cause::kDiskError) << "a flush's failure of no known cause";
  }
  EXPECT_EQ(FlushFailure(SystemFailure(ENOSPC)).cause, Cause::kNoSpace) << "a known cause stays";
}

// A write-back is only a start of the flush that follows: where there is
// nothing to start it is done, and any other failure is told, since the flush
// may not see it again.
TEST(OutcomeTest, AWriteBackWithNothingToStartIsDoneAndAFailedOneIsTold) {
  int ends[2] = {-1, -1};
  const Outcome<Fd> pipe = Piped(ends);
  ASSERT_TRUE(pipe);
  for (const bool wait : {false, true}) {
    EXPECT_TRUE(WriteBack(pipe->get(), wait)) << "wait " << wait;
    const Outcome<void> closed = WriteBack(-1, wait);
    ASSERT_FALSE(closed) << "wait " << wait;
    EXPECT_EQ(closed.Why().error, EBADF);
  }
}

// Off ext4, XFS and Btrfs a batch is flushed copy by copy, and a copy that
// cannot be flushed fails the batch, after those before it.
TEST(OutcomeTest, ABatchFlushedCopyByCopyFailsAtTheCopyThatCannotBe) {
  struct statfs disk {};
  const Fd shared(::open("/dev/shm", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!shared || ::fstatfs(shared.get(), &disk) != 0 || disk.f_type != TMPFS_MAGIC) {
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  }
  int ends[2] = {-1, -1};
  const Outcome<Fd> pipe = Piped(ends);
  ASSERT_TRUE(pipe);
  EXPECT_TRUE(SyncCopies(shared.get(), {pipe->get()})) << "nothing to flush is done";
  const Outcome<void> failed = SyncCopies(shared.get(), {pipe->get(), -1});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.Why().error, EBADF);
}

}  // namespace
}  // namespace ordalis
