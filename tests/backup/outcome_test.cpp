// How a step answers: what it made, or the failure with its cause and the
// system's error; and a flush or a write-back where the file system has none
// to do.
#include "backup/outcome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "backup/copy_photo.h"
#include "backup/fd.h"
#include "backup/open_folder.h"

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
