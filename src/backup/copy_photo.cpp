#include "backup/copy_photo.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "backup/fd.h"
#include "backup/open_folder.h"
#include "backup/paths.h"

namespace ordalis {
namespace {

// A copy is written under a name of its own, not hidden, so that one cut short
// by a crash is cleared by the next save's removal like any other entry; a
// file that happens to bear the name is never written over, the next is taken.
constexpr int kTemporaryNames = 100;

std::string TemporaryName(int attempt) { return "~ordalis-copy-" + std::to_string(attempt) + ".part"; }

// How many "name (k).ext" are tried beside a taken name: far more than the
// spellings of one name that differ only in letter case in a real folder.
constexpr int kOtherNames = 1000;

// "IMG_1.JPG" gives "IMG_1 (k).JPG"; a name without an extension, or one that
// is all extension (".jpg"), gets the number at its end.
std::string OtherName(const std::string& name, int k) {
  const std::size_t dot = name.rfind('.');
  const std::string number = " (" + std::to_string(k) + ")";
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

// Steps of copy_file_range and of a plain read and write, between which a stop
// is heeded: a fraction of a second even on a slow stick, and more than the
// bytes of a camera's photo, so that a photo under way is finished.
constexpr std::int64_t kCopyStep = std::int64_t{8} << 20;
constexpr std::size_t kBufferSize = std::size_t{256} << 10;

// copy_file_range is refused across some file systems and by some others.
bool CopyRangeUnavailable(int error) {
  return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS || error == EBADF;
}

Outcome<void> WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastFailure("write", fd);
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

// The system reports a write cut short by a full disk as a plain input or
// output error on some file systems; the space left on the disk tells the two
// apart.
Cause DiskFullOr(Cause cause, int folder, std::int64_t needed) {
  if (cause != Cause::kDiskError && cause != Cause::kOther) return cause;
  struct statvfs disk {};
  if (::fstatvfs(folder, &disk) != 0) return cause;
  const auto room = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
  return room < static_cast<unsigned long long>(needed) ? Cause::kNoSpace : cause;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Why a name could not be given. A drive that refuses a name (a ":" on FAT or
// exFAT) says so as an invalid argument, or as a missing file while the folder
// and the temporary file are both still there.
Cause NamingCause(const Failure& failure, int folder, const std::string& temporary) {
  if (failure.error == EINVAL) return Cause::kNameRefused;
  if (failure.error != ENOENT) return failure.cause;
  struct stat copy {};
  if (IsRemoved(folder)) return Cause::kFolderGone;
  if (::fstatat(folder, temporary.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0) return Cause::kNameRefused;
  return Cause::kVanished;
}

}  // namespace

Outcome<void> WriteBytes(int photo, int copy, const std::atomic<bool>& stop) {
  struct stat info {};
  if (::fstat(photo, &info) != 0) return LastFailure("fstat", photo);
  // One byte past the size shows a photo that grew; a file that keeps growing
  // is not followed.
  const std::int64_t whole = static_cast<std::int64_t>(info.st_size) + 1;
  std::int64_t left = whole;
  bool copyRange = true;
  std::vector<char> buffer;
  while (left > 0) {
    // A copy under way ends, but one longer than a step ends at the next: a
    // quit waits a fraction of a second at most. Once the photo's bytes are all
    // written, what is left is to find its end.
    if (stop && left < whole && left > 1) return SystemFailure(ECANCELED, "write", PathAt(copy));
    const std::int64_t step = left < kCopyStep ? left : kCopyStep;
    if (copyRange) {
      const ssize_t copied = ::copy_file_range(photo, nullptr, copy, nullptr, static_cast<std::size_t>(step), 0);
      if (copied == 0) return {};
      if (copied > 0) {
        left -= copied;
        continue;
      }
      if (errno == EINTR) continue;
      if (!CopyRangeUnavailable(errno)) return LastFailure("copy_file_range", copy);
      copyRange = false;
    }
    if (buffer.empty()) buffer.resize(kBufferSize);
    const std::size_t want = step < static_cast<std::int64_t>(buffer.size()) ? static_cast<std::size_t>(step) : buffer.size();
    const ssize_t got = ::read(photo, buffer.data(), want);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastFailure("read", photo);
    }
    const Outcome<void> written = WriteAll(copy, buffer.data(), static_cast<std::size_t>(got));
    if (!written) return written;
    left -= got;
  }
  return {};
}

Outcome<void> SyncData(int copy) { return SyncToDevice(copy, Sync::kData); }

Outcome<void> WriteBack(int copy, bool wait) {
  const unsigned int flags =
      wait ? SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER : SYNC_FILE_RANGE_WRITE;
  if (::sync_file_range(copy, 0, 0, flags) == 0) return {};
  const Failure failure = LastFailure("sync_file_range", copy);
  // Nothing to start here: the flush writes the data.
  if (failure.error == EINVAL || failure.error == EOPNOTSUPP || failure.error == ESPIPE) return {};
  return failure;
}

bool SyncsWholeDrive(int folder) {
  struct statfs disk {};
  return ::fstatfs(folder, &disk) == 0 &&
         (disk.f_type == EXT4_SUPER_MAGIC || disk.f_type == XFS_SUPER_MAGIC || disk.f_type == BTRFS_SUPER_MAGIC);
}

Outcome<void> SyncCopies(int folder, const std::vector<int>& copies) {
  if (SyncsWholeDrive(folder)) {
    if (::syncfs(folder) == 0) return {};
    return LastFailure("syncfs", folder);
  }
  for (const int copy : copies) {
    if (Outcome<void> synced = SyncData(copy); !synced) return synced;
  }
  return {};
}

WriteErrors WriteErrorsOf(int folder) {
  struct statfs disk {};
  if (::fstatfs(folder, &disk) == 0 && disk.f_type == FUSE_SUPER_MAGIC) return WriteErrors::kToTheNextFlush;
  return WriteErrors::kToTheCopy;
}

Outcome<void> GiveName(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return LastFailure("renameat2", folder, to);

  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
    ::unlinkat(folder, from.c_str(), 0);
    return {};
  }
  if (errno == EEXIST) return LastFailure("linkat", folder, to);

  struct stat existing {};
  if (::fstatat(folder, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    return SystemFailure(EEXIST, "fstatat", PathAt(folder, to));
  }
  if (errno != ENOENT) return LastFailure("fstatat", folder, to);
  if (::renameat(folder, from.c_str(), folder, to.c_str()) == 0) return {};
  return LastFailure("renameat", folder, to);
}

WrittenCopy::~WrittenCopy() { Discard(); }

WrittenCopy::WrittenCopy(WrittenCopy&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      file_(std::exchange(other.file_, -1)),
      source_(std::move(other.source_)),
      temporary_(std::exchange(other.temporary_, {})) {}

WrittenCopy& WrittenCopy::operator=(WrittenCopy&& other) noexcept {
  if (this != &other) {
    Discard();
    folder_ = std::exchange(other.folder_, -1);
    file_ = std::exchange(other.file_, -1);
    source_ = std::move(other.source_);
    temporary_ = std::exchange(other.temporary_, {});
  }
  return *this;
}

void WrittenCopy::Discard() {
  if (file_ >= 0) ::close(std::exchange(file_, -1));
  if (!temporary_.empty()) ::unlinkat(folder_, std::exchange(temporary_, {}).c_str(), 0);
}

std::string WrittenCopy::SetAside() {
  if (file_ >= 0) ::close(std::exchange(file_, -1));
  return std::exchange(temporary_, {});
}

Outcome<void> WrittenCopy::Write(const std::string& source, int folder, const CopySteps& steps,
                                 const std::atomic<bool>& stop, int firstName) {
  Discard();
  source_ = source;
  folder_ = folder;
  // A source named with a trailing separator is no file name.
  if (source.empty() || source.back() == '/') return Failure{Cause::kVanished, 0, "open", source};
  // Followed when it is a link: a link to a photo is copied as the photo. Not
  // blocking, so that a pipe bearing a photo's name cannot hold the save.
  const Fd photo(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!photo) {
    Failure failure = LastFailure("open", source);
    if (failure.cause != Cause::kPermission) failure.cause = Cause::kVanished;
    return failure;
  }
  struct stat before {};
  if (::fstat(photo.get(), &before) != 0) return LastFailure("fstat", source);
  if (!S_ISREG(before.st_mode)) return Failure{Cause::kVanished, 0, "fstat", source};

  // The copy bears the photo's permissions, and stays writable by its owner,
  // so that the next save can clear the backup folder of it.
  const mode_t mode = (before.st_mode & 0777) | S_IWUSR;
  if (Outcome<void> opened = OpenTemporary(folder, mode, firstName); !opened) return opened;

  const Outcome<void> written =
      steps.write ? steps.write(photo.get(), file_, stop) : WriteBytes(photo.get(), file_, stop);
  const Outcome<void> checked = Check(written, photo.get(), before);
  if (!checked) Discard();
  return checked;
}

Outcome<void> WrittenCopy::OpenTemporary(int folder, mode_t mode, int firstName) {
  for (int attempt = 0; attempt < kTemporaryNames; ++attempt) {
    std::string temporary = TemporaryName(firstName + attempt);
    file_ = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a file this copy made is ever removed by it.
    if (file_ >= 0) {
      temporary_ = std::move(temporary);
      return {};
    }
    Failure failure = LastFailure("openat", folder, temporary);
    if (failure.error == EEXIST) continue;
    if (failure.error == ENOENT && IsRemoved(folder)) failure.cause = Cause::kFolderGone;
    return failure;
  }
  return Failure{Cause::kNameTaken, EEXIST, "openat", PathAt(folder, TemporaryName(firstName + kTemporaryNames - 1))};
}

// The copy written is the photo as it was when the copy began, whole.
Outcome<void> WrittenCopy::Check(const Outcome<void>& written, int photo, const struct stat& before) {
  struct stat after {};
  struct stat made {};
  if (::fstat(photo, &after) != 0) return LastFailure("fstat", source_);
  if (::fstat(file_, &made) != 0) return LastFailure("fstat", file_);
  if (!SameFile(before, after)) return Failure{Cause::kPhotoChanged, 0, "fstat", source_};
  if (!written) {
    Failure failure = written.Why();
    failure.cause = DiskFullOr(failure.cause, folder_, before.st_size);
    return failure;
  }
  if (made.st_size != before.st_size) return Failure{Cause::kShortCopy, 0, "fstat", PathAt(file_)};
  // A drive that will not take the times still gets the photo: they are a
  // convenience, the bytes are the promise.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ::futimens(file_, times);
  return {};
}

void WrittenCopy::StartWriteBack(const CopySteps& steps) {
  if (file_ < 0) return;
  // A start that fails tells nothing the wait will not tell again.
  static_cast<void>(steps.writeBack ? steps.writeBack(file_, false) : WriteBack(file_, false));
}

Outcome<void> WrittenCopy::AwaitWriteBack(const CopySteps& steps) {
  if (file_ < 0) return Failure{Cause::kOther, 0, "no copy written", source_};
  // A write-back's error is told once, here: the flush that follows may no
  // longer see it, so the copy is lost now, whatever the flush says.
  const Outcome<void> taken = steps.writeBack ? steps.writeBack(file_, true) : WriteBack(file_, true);
  if (taken) return {};
  return FlushFailure(taken.Why());
}

Outcome<std::string> WrittenCopy::Name(const CopySteps& steps) {
  if (file_ < 0) return Failure{Cause::kOther, 0, "no copy written", source_};
  // Some file systems report a failed write only when the file is closed.
  if (::close(std::exchange(file_, -1)) != 0) {
    const Failure failure = LastFailure("close", folder_, temporary_);
    Discard();
    return failure;
  }

  const std::string name(NameOf(source_));
  for (int k = 1; k <= kOtherNames; ++k) {
    std::string candidate = k == 1 ? name : OtherName(name, k);
    const Outcome<void> named =
        steps.name ? steps.name(folder_, temporary_, candidate) : GiveName(folder_, temporary_, candidate);
    if (named) {
      temporary_.clear();
      return candidate;
    }
    if (named.Why().error == EEXIST) continue;
    Failure failure = named.Why();
    failure.cause = NamingCause(failure, folder_, temporary_);
    Discard();
    return failure;
  }
  Discard();
  return Failure{Cause::kNameTaken, EEXIST, "renameat2", PathAt(folder_, name)};
}

Outcome<WrittenCopy> CopyPhoto(const std::string& source, int folder, const CopySteps& steps,
                               const std::atomic<bool>& stop, int firstName) {
  WrittenCopy copy;
  if (const Outcome<void> written = copy.Write(source, folder, steps, stop, firstName); !written) {
    return written.Why();
  }
  return Outcome<WrittenCopy>(std::move(copy));
}

}  // namespace ordalis
