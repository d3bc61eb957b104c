// ordalis-slow-device: a folder mirrored through FUSE as a slow device or a
// network share would serve it: writes share one bandwidth, each flush request
// (fsync, fdatasync, fsyncdir) costs a fixed delay, and each other request type
// its own round trip, overlapping with the others in flight; and it counts what
// it was asked, type by type, readable at any time in the file
// /.slow-device-stats of the mount. Faults are set while it runs by writing to
// /.slow-device-faults: requests held, EIO, bad sectors, ENOSPC, or the layer gone.
// With --journal, each write that reached the backing files is kept with its
// bytes, and each flush's start and end, in the order they came.
#define FUSE_USE_VERSION 312
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStatsName = "/.slow-device-stats";
constexpr const char* kFaultsName = "/.slow-device-faults";

// The kernel's requests as the layer tells them apart: each type has its
// counter and may be charged its own round trip.
enum Request {
  kLookupRequest, kGetAttrRequest, kOpenRequest, kOpenDirRequest, kReadDirRequest, kReadRequest, kReleaseRequest,
  kReleaseDirRequest, kStatFsRequest, kAccessRequest, kCloseRequest, kWriteRequest, kFsyncRequest, kForgetRequest,
  kOtherRequest, kRequests
};
constexpr std::array<const char*, kRequests> kRequestNames = {
    "lookup",     "getattr", "open",   "opendir", "readdir", "read",   "release", "releasedir",
    "statfs",     "access",  "close",  "write",   "fsync",   "forget", "other"};
// The types a share charges a round trip for with --request-ms: those of a
// walk through a folder and of a file read. Writes and flushes keep the
// device's own model, a forget is never answered, and a close (FUSE's flush)
// stays free unless charged on its own, as the counters have always had it.
constexpr int kRoundTripTypes = kAccessRequest + 1;

struct Options {
  char* backing = nullptr;
  double write_megabytes_per_second = 0;  // 0: no bandwidth limit
  double flush_milliseconds = 0;
  double request_milliseconds = 0;        // every round-trip type not charged on its own
  std::array<double, kRequests> milliseconds{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // -1: unset
  double cache_seconds = 0;               // how long the kernel keeps names and attributes
  int serial_dirops = 0;                  // lookups in one folder one at a time, as libfuse 3.14 leaves it
  int one_at_a_time = 0;                  // the charged requests served one after the other, as a card reader
  char* log = nullptr;  // where each request that changes the device is written, when given
  char* journal = nullptr;  // where each write's bytes and each flush go, in order, when given
  int help = 0;
};

Options options;
int backing_fd = -1;

// The device's one queue of writes and flushes: each takes its turn after the
// last, and a request returns when its turn is over.
std::mutex device_mutex;
Clock::time_point device_busy_until;

std::atomic<unsigned long long> read_requests{0}, bytes_read{0}, write_requests{0}, bytes_written{0},
    flush_requests{0}, close_flushes{0};
std::array<std::atomic<unsigned long long>, kRequests> requests{};
std::atomic<bool> parallel_dirops{false};

void Occupy(Clock::duration cost) {
  Clock::time_point done;
  {
    std::lock_guard<std::mutex> lock(device_mutex);
    device_busy_until = std::max(device_busy_until, Clock::now()) + cost;
    done = device_busy_until;
  }
  std::this_thread::sleep_until(done);
}

Clock::duration Milliseconds(double milliseconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(milliseconds));
}

// The kernel's request this thread serves, as its header told it: libfuse
// reads a request and runs its operation on the same thread.
thread_local Request this_request = kOtherRequest;
thread_local bool this_charged = true;
thread_local bool this_counted = false;

// A medium that serves one request at a time: each charged request waits for
// those before it to be served.
std::mutex medium_mutex;

// Waits this request's round trip, once whatever operations serve it, with no
// lock held: requests in flight overlap, as on a share or a device with a
// queue, unless the medium serves one at a time.
void Charge() {
  if (this_charged) return;
  this_charged = true;
  const double milliseconds = options.milliseconds[this_request];
  if (milliseconds <= 0) return;
  if (options.one_at_a_time != 0) {
    const std::lock_guard<std::mutex> lock(medium_mutex);
    std::this_thread::sleep_for(Milliseconds(milliseconds));
    return;
  }
  std::this_thread::sleep_for(Milliseconds(milliseconds));
}

// A request about a control file is the test's, not the device's: it is
// neither counted nor charged.
void Uncount() {
  this_charged = true;
  if (!this_counted) return;
  this_counted = false;
  requests[this_request]--;
}


// The faults, as the control file last set them. A request of a held kind waits,
// before it touches anything, until its hold is released: a test sees it
// waiting in the counters and decides when it goes on.
enum Kind { kRead, kWrite, kFlush, kClose, kStatFs, kGetAttr, kRemove, kCreate, kOpen, kRename, kKinds };
constexpr std::array<const char*, kKinds> kKindNames = {"read",   "write", "flush",  "close",  "statfs",
                                                        "getattr", "remove", "create", "open", "rename"};

struct Faults {
  std::array<bool, kKinds> held{};
  std::array<std::string, kKinds> heldPath{};  // empty: every path
  std::array<unsigned long long, kKinds> waiting{};
  std::string eioPath;                         // reads and writes of it fail from eioFrom on
  long long eioFrom = -1;
  long long badEvery = 0;                      // 1 MiB in every badEvery MiB fails to write
  long long badFirst = 0;                      // the first bad MiB
  bool noSpace = false;
};

std::mutex faults_mutex;
std::condition_variable faults_changed;
Faults faults;
std::atomic<unsigned long long> faults_injected{0};
std::mutex log_mutex;
std::FILE* log_file = nullptr;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  if (log_file == nullptr) return;
  // The wall clock, so that the log lines up with strace -tt and the kernel's log.
  const double seconds = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::lock_guard<std::mutex> lock(log_mutex);
  std::fprintf(log_file, "%.6f ", seconds);
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(log_file, format, arguments);
  va_end(arguments);
  std::fputc('\n', log_file);
  std::fflush(log_file);
}

// The journal (crash_journal.h): one record per write that reached the backing
// file, appended once it has, and per flush as it starts and as it ends, so
// that a write recorded before a flush's start had ended before it began.
std::mutex journal_mutex;
std::FILE* journal_file = nullptr;
unsigned long long journal_flushes = 0;

void Journal(char type, const char* path, unsigned long long id, long long offset, const char* bytes,
             unsigned long long size) {
  if (journal_file == nullptr) return;
  std::lock_guard<std::mutex> lock(journal_mutex);
  const double seconds = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  const unsigned int path_size = static_cast<unsigned int>(std::strlen(path));
  std::fwrite(&type, 1, 1, journal_file);
  std::fwrite(&seconds, sizeof seconds, 1, journal_file);
  std::fwrite(&id, sizeof id, 1, journal_file);
  std::fwrite(&offset, sizeof offset, 1, journal_file);
  std::fwrite(&size, sizeof size, 1, journal_file);
  std::fwrite(&path_size, sizeof path_size, 1, journal_file);
  std::fwrite(path, 1, path_size, journal_file);
  if (type == 'W' && size > 0) std::fwrite(bytes, 1, size, journal_file);
  // Out of the process at each flush's end: a layer killed loses only what
  // came after the last.
  if (type == 'E') std::fflush(journal_file);
}

unsigned long long JournalFlushBegins(const char* path) {
  if (journal_file == nullptr) return 0;
  unsigned long long id = 0;
  {
    std::lock_guard<std::mutex> lock(journal_mutex);
    id = ++journal_flushes;
  }
  Journal('B', path, id, 0, nullptr, 0);
  return id;
}

bool IsControl(const char* path) {
  return std::strcmp(path, kStatsName) == 0 || std::strcmp(path, kFaultsName) == 0;
}

// Waits while requests of this kind, on this path, are held.
void Gate(Kind kind, const char* path) {
  std::unique_lock<std::mutex> lock(faults_mutex);
  auto held = [&] { return faults.held[kind] && (faults.heldPath[kind].empty() || faults.heldPath[kind] == path); };
  if (!held()) return;
  Log("held %s %s", kKindNames[kind], path);
  faults.waiting[kind]++;
  faults_changed.wait(lock, [&] { return !held(); });
  faults.waiting[kind]--;
  Log("released %s %s", kKindNames[kind], path);
}

// The error a read or a write of [offset, offset + size) of path meets, or 0.
// A read that reaches the failing byte fails whole, as a device's does: a short
// read would tell the kernel that the file ends there.
int ReadFault(const char* path, off_t offset, size_t size) {
  std::lock_guard<std::mutex> lock(faults_mutex);
  if (faults.eioFrom < 0 || faults.eioPath != path) return 0;
  return static_cast<long long>(offset) + static_cast<long long>(size) > faults.eioFrom ? EIO : 0;
}

int WriteFault(const char* path, off_t offset, size_t size) {
  std::lock_guard<std::mutex> lock(faults_mutex);
  if (faults.noSpace) return ENOSPC;
  const long long end = static_cast<long long>(offset) + static_cast<long long>(size);
  if (faults.eioFrom >= 0 && faults.eioPath == path && end > faults.eioFrom) return EIO;
  if (faults.badEvery > 0 && size > 0) {
    constexpr long long kMiB = 1 << 20;
    for (long long block = offset / kMiB; block <= (end - 1) / kMiB; ++block) {
      if (block >= faults.badFirst && (block - faults.badFirst) % faults.badEvery == 0) return EIO;
    }
  }
  return 0;
}

// One line of the control file: what it asks, or EINVAL.
int Command(const std::string& line) {
  std::istringstream words(line);
  std::string verb;
  if (!(words >> verb)) return 0;
  auto kindOf = [](const std::string& name) {
    for (int kind = 0; kind < kKinds; ++kind) {
      if (name == kKindNames[kind]) return kind;
    }
    return -1;
  };
  std::unique_lock<std::mutex> lock(faults_mutex);
  if (verb == "hold" || verb == "release") {
    std::string name, path;
    words >> name >> path;
    if (verb == "release" && name.empty()) {
      faults.held.fill(false);
    } else {
      const int kind = kindOf(name);
      if (kind < 0) return EINVAL;
      faults.held[kind] = verb == "hold";
      faults.heldPath[kind] = path;
    }
    faults_changed.notify_all();
  } else if (verb == "eio") {
    std::string path;
    long long from = -1;
    if (!(words >> path >> from) || from < 0) return EINVAL;
    faults.eioPath = path;
    faults.eioFrom = from;
  } else if (verb == "bad-sectors") {
    long long every = 0, first = 0;
    if (!(words >> every) || every < 0) return EINVAL;
    if (!(words >> first)) first = every > 0 ? every - 1 : 0;
    faults.badEvery = every;
    faults.badFirst = first;
  } else if (verb == "enospc") {
    std::string state;
    words >> state;
    faults.noSpace = state != "off";
  } else if (verb == "clear") {
    const auto waiting = faults.waiting;
    faults = Faults{};
    faults.waiting = waiting;
    faults_changed.notify_all();
  } else if (verb == "exit" || verb == "abort") {
    // The device gone as a pulled stick or a crashed daemon leaves it: every
    // request, those in flight included, then fails with ENOTCONN.
    Log("%s", verb.c_str());
    if (verb == "abort") std::abort();
    ::_exit(0);
  } else {
    return EINVAL;
  }
  Log("fault set: %s", line.c_str());
  return 0;
}

int Failed(int error, const char* what, const char* path, off_t offset, size_t size) {
  faults_injected++;
  Log("%s %s offset %lld size %zu: %s", what, path, static_cast<long long>(offset), size, std::strerror(error));
  return -error;
}

std::string Stats() {
  char text[512];
  std::snprintf(text, sizeof text,
                "read_requests %llu\nbytes_read %llu\nwrite_requests %llu\nbytes_written %llu\n"
                "flush_requests %llu\nclose_flushes %llu\nfaults_injected %llu\n",
                read_requests.load(), bytes_read.load(), write_requests.load(), bytes_written.load(),
                flush_requests.load(), close_flushes.load(), faults_injected.load());
  std::string stats = text;
  for (int type = 0; type < kRequests; ++type) {
    stats += "requests_" + std::string(kRequestNames[type]) + " " + std::to_string(requests[type].load()) + "\n";
  }
  stats += "parallel_dirops " + std::to_string(parallel_dirops.load() ? 1 : 0) + "\n";
  std::lock_guard<std::mutex> lock(faults_mutex);
  for (int kind = 0; kind < kKinds; ++kind) {
    stats += "held_" + std::string(kKindNames[kind]) + " " + std::to_string(faults.waiting[kind]) + "\n";
  }
  return stats;
}


// The backing folder's name for a path of the mount.
std::string Relative(const char* path) { return path[1] == '\0' ? std::string(".") : std::string(path + 1); }

int Errno(int result) { return result < 0 ? -errno : result; }

void* Init(fuse_conn_info* connection, fuse_config* config) {
  // The kernel's reads ahead are background requests, twelve at most in flight
  // by default: a queue deep enough that the reader, not the kernel, sets it.
  connection->max_background = 64;
  connection->congestion_threshold = 48;
  // The kernel asks again for what it holds: attributes and names are not kept,
  // and a file's pages are dropped at each open (no kernel_cache).
  config->use_ino = 0;
  config->kernel_cache = 0;
  config->auto_cache = 0;
  config->entry_timeout = options.cache_seconds;
  config->attr_timeout = options.cache_seconds;
  config->negative_timeout = 0;
  // Every request is read through ReadRequest, to be told apart and counted.
  connection->want &= ~static_cast<unsigned>(FUSE_CAP_SPLICE_READ);
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (IsControl(path)) {
    Uncount();
    std::memset(st, 0, sizeof *st);
    st->st_mode = std::strcmp(path, kStatsName) == 0 ? S_IFREG | 0444 : S_IFREG | 0200;
    st->st_nlink = 1;
    st->st_size = 4096;  // read with direct_io: the size is only a bound
    return 0;
  }
  // Lookups come here too: holding it holds every walk through a path.
  Charge();
  Gate(kGetAttr, path);
  if (fi != nullptr) return Errno(::fstat(static_cast<int>(fi->fh), st));
  return Errno(::fstatat(backing_fd, Relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask) {
  if (IsControl(path)) {
    Uncount();
    return 0;
  }
  Charge();
  return Errno(::faccessat(backing_fd, Relative(path).c_str(), mask, 0));
}

int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t length = ::readlinkat(backing_fd, Relative(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  Charge();
  const int fd = ::openat(backing_fd, Relative(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return -errno;
  }
  while (dirent* entry = ::readdir(dir)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  ::closedir(dir);
  return 0;
}

int MkDir(const char* path, mode_t mode) { return Errno(::mkdirat(backing_fd, Relative(path).c_str(), mode)); }
int Unlink(const char* path) {
  Gate(kRemove, path);
  Log("unlink %s", path);
  return Errno(::unlinkat(backing_fd, Relative(path).c_str(), 0));
}
int RmDir(const char* path) {
  Gate(kRemove, path);
  Log("rmdir %s", path);
  return Errno(::unlinkat(backing_fd, Relative(path).c_str(), AT_REMOVEDIR));
}
int SymLink(const char* target, const char* path) {
  return Errno(::symlinkat(target, backing_fd, Relative(path).c_str()));
}
int Link(const char* from, const char* to) {
  return Errno(::linkat(backing_fd, Relative(from).c_str(), backing_fd, Relative(to).c_str(), 0));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  if (IsControl(from) || IsControl(to)) return -EPERM;
  Gate(kRename, from);
  Log("rename %s %s", from, to);
  return Errno(static_cast<int>(::renameat2(backing_fd, Relative(from).c_str(), backing_fd, Relative(to).c_str(), flags)));
}

int ChMod(const char* path, mode_t mode, fuse_file_info* fi) {
  if (fi != nullptr) return Errno(::fchmod(static_cast<int>(fi->fh), mode));
  return Errno(::fchmodat(backing_fd, Relative(path).c_str(), mode, 0));
}

int ChOwn(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  if (fi != nullptr) return Errno(::fchown(static_cast<int>(fi->fh), uid, gid));
  return Errno(::fchownat(backing_fd, Relative(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (IsControl(path)) return 0;  // a shell's > opens the control file to write
  if (fi != nullptr) return Errno(::ftruncate(static_cast<int>(fi->fh), size));
  const int fd = ::openat(backing_fd, Relative(path).c_str(), O_WRONLY);
  if (fd < 0) return -errno;
  const int result = Errno(::ftruncate(fd, size));
  ::close(fd);
  return result;
}

int UTimeNs(const char* path, const timespec times[2], fuse_file_info* fi) {
  if (fi != nullptr) return Errno(::futimens(static_cast<int>(fi->fh), times));
  return Errno(::utimensat(backing_fd, Relative(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

// The backing folder is only where the bytes are kept: what a request costs is
// the model's, so it is opened without O_DIRECT and never flushed itself.
int BackingFlags(int flags) { return flags & ~(O_DIRECT | O_SYNC | O_DSYNC); }

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  if (IsControl(path)) return -EEXIST;
  Gate(kCreate, path);
  {
    std::lock_guard<std::mutex> lock(faults_mutex);
    if (faults.noSpace) return Failed(ENOSPC, "create", path, 0, 0);
  }
  const int fd = ::openat(backing_fd, Relative(path).c_str(), BackingFlags(fi->flags) | O_CREAT, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  if (IsControl(path)) {
    Uncount();
    const int wanted = std::strcmp(path, kStatsName) == 0 ? O_RDONLY : O_WRONLY;
    if ((fi->flags & O_ACCMODE) != wanted) return -EACCES;
    fi->direct_io = 1;
    fi->fh = static_cast<uint64_t>(-1);
    return 0;
  }
  Charge();
  Gate(kOpen, path);
  const int fd = ::openat(backing_fd, Relative(path).c_str(), BackingFlags(fi->flags));
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  if (IsControl(path)) {
    Uncount();
    const std::string text = Stats();
    if (offset >= static_cast<off_t>(text.size())) return 0;
    const size_t length = std::min(size, text.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, text.data() + offset, length);
    return static_cast<int>(length);
  }
  Charge();
  Gate(kRead, path);
  if (const int error = ReadFault(path, offset, size); error != 0) return Failed(error, "read", path, offset, size);
  const ssize_t got = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
  if (got < 0) return -errno;
  read_requests++;
  bytes_read += static_cast<unsigned long long>(got);
  return static_cast<int>(got);
}

int Write(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  if (std::strcmp(path, kFaultsName) == 0) {
    Uncount();
    std::istringstream lines(std::string(buffer, size));
    for (std::string line; std::getline(lines, line);) {
      if (const int error = Command(line); error != 0) return -error;
    }
    return static_cast<int>(size);
  }
  Gate(kWrite, path);
  // A write that fails still costs the device its time, as a stick that tries
  // and gives up does.
  if (options.write_megabytes_per_second > 0) {
    Occupy(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(size) / (options.write_megabytes_per_second * 1e6))));
  }
  if (const int error = WriteFault(path, offset, size); error != 0) return Failed(error, "write", path, offset, size);
  const ssize_t put = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  if (put < 0) return -errno;
  Log("write %s offset %lld size %zu", path, static_cast<long long>(offset), size);
  Journal('W', path, 0, static_cast<long long>(offset), buffer, static_cast<unsigned long long>(put));
  write_requests++;
  bytes_written += static_cast<unsigned long long>(put);
  return static_cast<int>(put);
}

int StatFs(const char* path, struct statvfs* st) {
  Charge();
  Gate(kStatFs, path);
  return Errno(::fstatvfs(backing_fd, st));
}

// A close, not a device flush: counted apart and free.
int Flush(const char* path, fuse_file_info*) {
  if (IsControl(path)) {  // reading the counters changes none of them
    Uncount();
    return 0;
  }
  Charge();
  Gate(kClose, path);
  close_flushes++;
  return 0;
}

int Release(const char*, fuse_file_info* fi) {
  if (static_cast<int>(fi->fh) < 0) {
    Uncount();
    return 0;
  }
  Charge();
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int DeviceFlush(const char* path) {
  Gate(kFlush, path);
  Log("fsync %s", path);
  const unsigned long long id = JournalFlushBegins(path);
  flush_requests++;
  if (options.flush_milliseconds > 0) Occupy(Milliseconds(options.flush_milliseconds));
  Journal('E', path, id, 0, nullptr, 0);
  return 0;
}

int FSync(const char* path, int, fuse_file_info*) { return IsControl(path) ? 0 : DeviceFlush(path); }
int FSyncDir(const char* path, int, fuse_file_info*) { return DeviceFlush(path); }

int FAllocate(const char* path, int mode, off_t offset, off_t length, fuse_file_info* fi) {
  {
    std::lock_guard<std::mutex> lock(faults_mutex);
    if (faults.noSpace) return Failed(ENOSPC, "fallocate", path, offset, static_cast<size_t>(length));
  }
  const int result = Errno(::fallocate(static_cast<int>(fi->fh), mode, offset, length));
  // A discard the loop device passes on reads back as zeros.
  if (result == 0 && (mode & (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_ZERO_RANGE)) != 0) {
    Journal('Z', path, 0, static_cast<long long>(offset), nullptr, static_cast<unsigned long long>(length));
  }
  return result;
}

int OpenDir(const char*, fuse_file_info*) {
  Charge();
  return 0;
}
int ReleaseDir(const char*, fuse_file_info*) {
  Charge();
  return 0;
}

// The kernel's side of the protocol, as far as the layer reads it: the
// headers of a request and of a reply, and the flags of the INIT exchange.
constexpr std::uint32_t kLookupOpcode = 1, kForgetOpcode = 2, kGetAttrOpcode = 3, kOpenOpcode = 14,
                        kReadOpcode = 15, kWriteOpcode = 16, kStatFsOpcode = 17, kReleaseOpcode = 18,
                        kFsyncOpcode = 20, kFlushOpcode = 25, kInitOpcode = 26, kOpenDirOpcode = 27,
                        kReadDirOpcode = 28, kReleaseDirOpcode = 29, kFsyncDirOpcode = 30, kAccessOpcode = 34,
                        kBatchForgetOpcode = 42, kReadDirPlusOpcode = 44;
constexpr std::uint32_t kParallelDirOpsFlag = 1u << 18;
constexpr std::size_t kInHeaderSize = 40;   // len, opcode, unique, nodeid, uid, gid, pid, padding
constexpr std::size_t kOutHeaderSize = 16;  // len, error, unique
constexpr std::size_t kInitFlagsAt = 12;    // after major, minor, max_readahead, in both directions

std::atomic<std::uint64_t> init_unique{0};
std::atomic<std::uint32_t> kernel_flags{0};

Request RequestOf(std::uint32_t opcode) {
  switch (opcode) {
    case kLookupOpcode: return kLookupRequest;
    case kGetAttrOpcode: return kGetAttrRequest;
    case kOpenOpcode: return kOpenRequest;
    case kOpenDirOpcode: return kOpenDirRequest;
    case kReadDirOpcode:
    case kReadDirPlusOpcode: return kReadDirRequest;
    case kReadOpcode: return kReadRequest;
    case kReleaseOpcode: return kReleaseRequest;
    case kReleaseDirOpcode: return kReleaseDirRequest;
    case kStatFsOpcode: return kStatFsRequest;
    case kAccessOpcode: return kAccessRequest;
    case kFlushOpcode: return kCloseRequest;
    case kWriteOpcode: return kWriteRequest;
    case kFsyncOpcode:
    case kFsyncDirOpcode: return kFsyncRequest;
    case kForgetOpcode:
    case kBatchForgetOpcode: return kForgetRequest;
    default: return kOtherRequest;
  }
}

// Every request the kernel sends passes here before libfuse takes it apart.
ssize_t ReadRequest(int fd, void* buffer, size_t size, void*) {
  const ssize_t got = ::read(fd, buffer, size);
  if (got < static_cast<ssize_t>(kInHeaderSize)) return got;
  std::uint32_t opcode = 0;
  std::uint64_t unique = 0;
  std::memcpy(&opcode, static_cast<const char*>(buffer) + 4, sizeof opcode);
  std::memcpy(&unique, static_cast<const char*>(buffer) + 8, sizeof unique);
  if (opcode == kInitOpcode && static_cast<size_t>(got) >= kInHeaderSize + kInitFlagsAt + 4) {
    std::uint32_t flags = 0;
    std::memcpy(&flags, static_cast<const char*>(buffer) + kInHeaderSize + kInitFlagsAt, sizeof flags);
    kernel_flags = flags;
    init_unique = unique;
  }
  this_request = RequestOf(opcode);
  this_charged = false;
  this_counted = true;
  requests[this_request]++;
  return got;
}

// Every reply passes here. libfuse 3.14 never offers the kernel parallel
// lookups and listings in one folder, whatever the layer wants: the INIT
// reply is given the flag here, as kernel NFS and SMB clients behave, unless
// the serial behaviour was asked for.
ssize_t WriteReply(int fd, iovec* iov, int count, void*) {
  if (count >= 2 && iov[0].iov_len >= kOutHeaderSize && iov[1].iov_len >= kInitFlagsAt + 4) {
    std::uint64_t unique = 0;
    std::int32_t error = 0;
    std::memcpy(&error, static_cast<const char*>(iov[0].iov_base) + 4, sizeof error);
    std::memcpy(&unique, static_cast<const char*>(iov[0].iov_base) + 8, sizeof unique);
    if (error == 0 && unique != 0 && unique == init_unique.exchange(0)) {
      char* flagsAt = static_cast<char*>(iov[1].iov_base) + kInitFlagsAt;
      std::uint32_t flags = 0;
      std::memcpy(&flags, flagsAt, sizeof flags);
      if (options.serial_dirops == 0 && (kernel_flags & kParallelDirOpsFlag) != 0) {
        flags |= kParallelDirOpsFlag;
      } else {
        flags &= ~kParallelDirOpsFlag;
      }
      std::memcpy(flagsAt, &flags, sizeof flags);
      parallel_dirops = (flags & kParallelDirOpsFlag) != 0;
    }
  }
  return ::writev(fd, iov, count);
}

const fuse_opt kOptions[] = {
    {"--write-mbps=%lf", offsetof(Options, write_megabytes_per_second), 0},
    {"--flush-ms=%lf", offsetof(Options, flush_milliseconds), 0},
    {"--request-ms=%lf", offsetof(Options, request_milliseconds), 0},
    {"--lookup-ms=%lf", offsetof(Options, milliseconds) + kLookupRequest * sizeof(double), 0},
    {"--getattr-ms=%lf", offsetof(Options, milliseconds) + kGetAttrRequest * sizeof(double), 0},
    {"--open-ms=%lf", offsetof(Options, milliseconds) + kOpenRequest * sizeof(double), 0},
    {"--opendir-ms=%lf", offsetof(Options, milliseconds) + kOpenDirRequest * sizeof(double), 0},
    {"--readdir-ms=%lf", offsetof(Options, milliseconds) + kReadDirRequest * sizeof(double), 0},
    {"--read-ms=%lf", offsetof(Options, milliseconds) + kReadRequest * sizeof(double), 0},
    {"--release-ms=%lf", offsetof(Options, milliseconds) + kReleaseRequest * sizeof(double), 0},
    {"--releasedir-ms=%lf", offsetof(Options, milliseconds) + kReleaseDirRequest * sizeof(double), 0},
    {"--statfs-ms=%lf", offsetof(Options, milliseconds) + kStatFsRequest * sizeof(double), 0},
    {"--access-ms=%lf", offsetof(Options, milliseconds) + kAccessRequest * sizeof(double), 0},
    {"--close-ms=%lf", offsetof(Options, milliseconds) + kCloseRequest * sizeof(double), 0},
    {"--cache-s=%lf", offsetof(Options, cache_seconds), 0},
    {"--serial-dirops", offsetof(Options, serial_dirops), 1},
    {"--one-at-a-time", offsetof(Options, one_at_a_time), 1},
    {"--log=%s", offsetof(Options, log), 0},
    {"--journal=%s", offsetof(Options, journal), 0},
    {"-h", offsetof(Options, help), 1},
    {"--help", offsetof(Options, help), 1},
    FUSE_OPT_END,
};

// The first plain argument is the backing folder; the second, the mount point,
// is left to FUSE.
int TakeBacking(void* data, const char* arg, int key, fuse_args*) {
  auto* parsed = static_cast<Options*>(data);
  if (key == FUSE_OPT_KEY_NONOPT && parsed->backing == nullptr) {
    parsed->backing = ::strdup(arg);
    return 0;
  }
  return 1;
}

void Usage(const char* program) {
  std::printf(
      "Usage: %s BACKING MOUNTPOINT [--write-mbps=N] [--flush-ms=N] [--request-ms=N] [--TYPE-ms=N]\n"
      "       [--cache-s=N] [--serial-dirops] [--one-at-a-time] [--log=FILE] [--journal=FILE]\n"
      "       [FUSE options]\n"
      "Mirrors the folder BACKING at MOUNTPOINT as a slow device or a share would serve it:\n"
      "  --write-mbps=N  all writes share N MB/s (10^6 bytes), one after the other (0: no limit)\n"
      "  --flush-ms=N    each fsync, fdatasync or fsyncdir costs N ms, queued with the writes\n"
      "  --request-ms=N  each request of a walk or a read (lookup, getattr, open, opendir, readdir,\n"
      "                  read, release, releasedir, statfs, access) answers after N ms, a round\n"
      "                  trip; requests in flight overlap\n"
      "  --TYPE-ms=N     the same for one TYPE alone, over --request-ms: lookup, getattr, open,\n"
      "                  opendir, readdir, read, release, releasedir, statfs, access, or close\n"
      "                  (FUSE's flush at each close, free unless charged here)\n"
      "  --cache-s=N     the kernel keeps names and attributes N seconds (0, the default: it asks\n"
      "                  again each time)\n"
      "  --serial-dirops lookups and listings in one folder one at a time, as libfuse 3.14 leaves\n"
      "                  them; by default they run in parallel, as on kernel NFS and SMB clients\n"
      "  --one-at-a-time the charged requests are served one after the other, as by a card reader\n"
      "                  with no queue; by default they overlap\n"
      "  --log=FILE      writes each write, flush, removal, hold and fault to FILE, timed\n"
      "  --journal=FILE  keeps each write that reached the files, with its bytes, and each\n"
      "                  flush's start and end, in order, in FILE (for ordalis_crash_check)\n"
      "The layer answers as its owner: with -o allow_other, add -o default_permissions so that\n"
      "the kernel checks each caller against the files' modes.\n"
      "The counters are read from MOUNTPOINT/.slow-device-stats (requests_TYPE: the kernel's\n"
      "requests of each type, those about the control files left out). Faults are set while it runs\n"
      "by writing lines to MOUNTPOINT/.slow-device-faults:\n"
      "  hold KIND [PATH]      requests of KIND (of PATH alone, a path of the mount) wait; KIND is\n"
      "                        read, write, flush, close, statfs, getattr (lookups too), remove,\n"
      "                        create, open or rename; held_KIND in the counters says how many wait\n"
      "  release [KIND]        lets them go (all kinds when none is named)\n"
      "  eio PATH BYTE         reads and writes of PATH fail with EIO from BYTE on\n"
      "  bad-sectors N [FIRST] 1 MiB in every N fails to write with EIO (MiB FIRST, FIRST+N...;\n"
      "                        FIRST is N-1 when not given; N = 0 ends it)\n"
      "  enospc [off]          writes, creations and allocations fail with ENOSPC\n"
      "  clear                 every fault ended, every hold released\n"
      "  exit, abort           the layer ends at once: every request then fails with ENOTCONN\n"
      "Stops and unmounts on SIGTERM,\n"
      "SIGINT or fusermount3 -u MOUNTPOINT. Run in the foreground with -f.\n\n",
      program);
}

}  // namespace

int main(int argc, char* argv[]) {
  fuse_args args = FUSE_ARGS_INIT(argc, argv);
  if (fuse_opt_parse(&args, &options, kOptions, TakeBacking) != 0) return 2;
  if (options.help != 0) {
    Usage(argv[0]);
    std::printf("FUSE options:\n");
    fuse_cmdline_help();
    fuse_lib_help(&args);
    return 0;
  }
  fuse_cmdline_opts command_line{};
  if (fuse_parse_cmdline(&args, &command_line) != 0) return 2;
  if (options.backing == nullptr || command_line.mountpoint == nullptr) {
    Usage(argv[0]);
    return 2;
  }
  if (options.write_megabytes_per_second < 0 || options.flush_milliseconds < 0 || options.request_milliseconds < 0 ||
      options.cache_seconds < 0 ||
      std::any_of(options.milliseconds.begin(), options.milliseconds.end(),
                  [](double milliseconds) { return milliseconds < 0 && milliseconds != -1; })) {
    std::fprintf(stderr, "%s: the costs cannot be negative\n", argv[0]);
    return 2;
  }
  for (int type = 0; type < kRequests; ++type) {
    if (options.milliseconds[type] == -1) options.milliseconds[type] = type < kRoundTripTypes ? options.request_milliseconds : 0;
  }
  backing_fd = ::open(options.backing, O_RDONLY | O_DIRECTORY);
  if (backing_fd < 0) {
    std::fprintf(stderr, "%s: cannot open the backing folder %s: %s\n", argv[0], options.backing,
                 std::strerror(errno));
    return 2;
  }
  if (options.log != nullptr) {
    log_file = std::fopen(options.log, "a");
    if (log_file == nullptr) {
      std::fprintf(stderr, "%s: cannot open the log %s: %s\n", argv[0], options.log, std::strerror(errno));
      return 2;
    }
  }
  if (options.journal != nullptr) {
    journal_file = std::fopen(options.journal, "wb");
    if (journal_file == nullptr) {
      std::fprintf(stderr, "%s: cannot open the journal %s: %s\n", argv[0], options.journal, std::strerror(errno));
      return 2;
    }
  }
  // Files are created with the caller's own mode, which the kernel has already
  // cut by the caller's umask.
  ::umask(0);

  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.access = Access;
  operations.readlink = ReadLink;
  operations.opendir = OpenDir;
  operations.readdir = ReadDir;
  operations.releasedir = ReleaseDir;
  operations.mkdir = MkDir;
  operations.unlink = Unlink;
  operations.rmdir = RmDir;
  operations.symlink = SymLink;
  operations.link = Link;
  operations.rename = Rename;
  operations.chmod = ChMod;
  operations.chown = ChOwn;
  operations.truncate = Truncate;
  operations.utimens = UTimeNs;
  operations.create = Create;
  operations.open = Open;
  operations.read = Read;
  operations.write = Write;
  operations.statfs = StatFs;
  operations.flush = Flush;
  operations.release = Release;
  operations.fsync = FSync;
  operations.fsyncdir = FSyncDir;
  operations.fallocate = FAllocate;

  // fuse_main's own loop, but with enough threads for a queue of reads and the
  // writes beside them, and a stop by signal that is a clean end.
  int result = 1;
  fuse* session = fuse_new(&args, &operations, sizeof operations, nullptr);
  if (session != nullptr) {
    fuse_custom_io io{};
    io.read = ReadRequest;
    io.writev = WriteReply;
    if (fuse_mount(session, command_line.mountpoint) == 0) {
      fuse_session* lowLevel = fuse_get_session(session);
      if (fuse_session_custom_io(lowLevel, &io, fuse_session_fd(lowLevel)) == 0 &&
          fuse_daemonize(command_line.foreground) == 0 && fuse_set_signal_handlers(fuse_get_session(session)) == 0) {
        fuse_loop_config* loop = fuse_loop_cfg_create();
        fuse_loop_cfg_set_max_threads(loop, 32);
        fuse_loop_cfg_set_clone_fd(loop, static_cast<unsigned int>(command_line.clone_fd));
        result = fuse_loop_mt(session, loop) < 0 ? 1 : 0;
        fuse_loop_cfg_destroy(loop);
        fuse_remove_signal_handlers(fuse_get_session(session));
      }
      fuse_unmount(session);
    }
    fuse_destroy(session);
  }
  if (journal_file != nullptr && std::fclose(journal_file) != 0) result = 1;
  std::free(command_line.mountpoint);
  fuse_opt_free_args(&args);
  return result;
}
