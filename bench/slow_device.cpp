// ordalis-slow-device: a folder mirrored through FUSE as a slow device would
// serve it: writes share one bandwidth, each flush request (fsync, fdatasync,
// fsyncdir) costs a fixed delay, each read request a latency that overlaps with
// the others in flight; and it counts what it was asked, readable at any time
// in the file /.slow-device-stats of the mount.
#define FUSE_USE_VERSION 312
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStatsName = "/.slow-device-stats";

struct Options {
  char* backing = nullptr;
  double write_megabytes_per_second = 0;  // 0: no bandwidth limit
  double flush_milliseconds = 0;
  double read_milliseconds = 0;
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

std::string Stats() {
  char text[512];
  std::snprintf(text, sizeof text,
                "read_requests %llu\nbytes_read %llu\nwrite_requests %llu\nbytes_written %llu\n"
                "flush_requests %llu\nclose_flushes %llu\n",
                read_requests.load(), bytes_read.load(), write_requests.load(), bytes_written.load(),
                flush_requests.load(), close_flushes.load());
  return text;
}

bool IsStats(const char* path) { return std::strcmp(path, kStatsName) == 0; }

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
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (IsStats(path)) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = 4096;  // read with direct_io: the size is only a bound
    return 0;
  }
  if (fi != nullptr) return Errno(::fstat(static_cast<int>(fi->fh), st));
  return Errno(::fstatat(backing_fd, Relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int Access(const char* path, int mask) {
  if (IsStats(path)) return 0;
  return Errno(::faccessat(backing_fd, Relative(path).c_str(), mask, 0));
}

int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t length = ::readlinkat(backing_fd, Relative(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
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
int Unlink(const char* path) { return Errno(::unlinkat(backing_fd, Relative(path).c_str(), 0)); }
int RmDir(const char* path) { return Errno(::unlinkat(backing_fd, Relative(path).c_str(), AT_REMOVEDIR)); }
int SymLink(const char* target, const char* path) {
  return Errno(::symlinkat(target, backing_fd, Relative(path).c_str()));
}
int Link(const char* from, const char* to) {
  return Errno(::linkat(backing_fd, Relative(from).c_str(), backing_fd, Relative(to).c_str(), 0));
}

int Rename(const char* from, const char* to, unsigned int flags) {
  if (IsStats(from) || IsStats(to)) return -EPERM;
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
  if (IsStats(path)) return -EEXIST;
  const int fd = ::openat(backing_fd, Relative(path).c_str(), BackingFlags(fi->flags) | O_CREAT, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  if (IsStats(path)) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    fi->direct_io = 1;
    fi->fh = static_cast<uint64_t>(-1);
    return 0;
  }
  const int fd = ::openat(backing_fd, Relative(path).c_str(), BackingFlags(fi->flags));
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  if (IsStats(path)) {
    const std::string text = Stats();
    if (offset >= static_cast<off_t>(text.size())) return 0;
    const size_t length = std::min(size, text.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, text.data() + offset, length);
    return static_cast<int>(length);
  }
  // Each request waits its own latency, with no lock held: requests in flight
  // overlap, as on a device with a queue.
  if (options.read_milliseconds > 0) std::this_thread::sleep_for(Milliseconds(options.read_milliseconds));
  const ssize_t got = ::pread(static_cast<int>(fi->fh), buffer, size, offset);
  if (got < 0) return -errno;
  read_requests++;
  bytes_read += static_cast<unsigned long long>(got);
  return static_cast<int>(got);
}

int Write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  if (options.write_megabytes_per_second > 0) {
    Occupy(std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(size) / (options.write_megabytes_per_second * 1e6))));
  }
  const ssize_t put = ::pwrite(static_cast<int>(fi->fh), buffer, size, offset);
  if (put < 0) return -errno;
  write_requests++;
  bytes_written += static_cast<unsigned long long>(put);
  return static_cast<int>(put);
}

int StatFs(const char*, struct statvfs* st) { return Errno(::fstatvfs(backing_fd, st)); }

// A close, not a device flush: counted apart and free.
int Flush(const char* path, fuse_file_info*) {
  if (IsStats(path)) return 0;  // reading the counters changes none of them
  close_flushes++;
  return 0;
}

int Release(const char*, fuse_file_info* fi) {
  if (static_cast<int>(fi->fh) >= 0) ::close(static_cast<int>(fi->fh));
  return 0;
}

int DeviceFlush() {
  flush_requests++;
  if (options.flush_milliseconds > 0) Occupy(Milliseconds(options.flush_milliseconds));
  return 0;
}

int FSync(const char* path, int, fuse_file_info*) { return IsStats(path) ? 0 : DeviceFlush(); }
int FSyncDir(const char*, int, fuse_file_info*) { return DeviceFlush(); }

int FAllocate(const char*, int mode, off_t offset, off_t length, fuse_file_info* fi) {
  return Errno(::fallocate(static_cast<int>(fi->fh), mode, offset, length));
}

int OpenDir(const char*, fuse_file_info*) { return 0; }
int ReleaseDir(const char*, fuse_file_info*) { return 0; }

const fuse_opt kOptions[] = {
    {"--write-mbps=%lf", offsetof(Options, write_megabytes_per_second), 0},
    {"--flush-ms=%lf", offsetof(Options, flush_milliseconds), 0},
    {"--read-ms=%lf", offsetof(Options, read_milliseconds), 0},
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
      "Usage: %s BACKING MOUNTPOINT [--write-mbps=N] [--flush-ms=N] [--read-ms=N] [FUSE options]\n"
      "Mirrors the folder BACKING at MOUNTPOINT as a slow device would serve it:\n"
      "  --write-mbps=N  all writes share N MB/s (10^6 bytes), one after the other (0: no limit)\n"
      "  --flush-ms=N    each fsync, fdatasync or fsyncdir costs N ms, queued with the writes\n"
      "  --read-ms=N     each read request answers after N ms; requests in flight overlap\n"
      "The layer answers as its owner: with -o allow_other, add -o default_permissions so that\n"
      "the kernel checks each caller against the files' modes.\n"
      "The counters are read from MOUNTPOINT/.slow-device-stats. Stops and unmounts on SIGTERM,\n"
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
  if (options.write_megabytes_per_second < 0 || options.flush_milliseconds < 0 || options.read_milliseconds < 0) {
    std::fprintf(stderr, "%s: the costs cannot be negative\n", argv[0]);
    return 2;
  }
  backing_fd = ::open(options.backing, O_RDONLY | O_DIRECTORY);
  if (backing_fd < 0) {
    std::fprintf(stderr, "%s: cannot open the backing folder %s: %s\n", argv[0], options.backing,
                 std::strerror(errno));
    return 2;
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
    if (fuse_mount(session, command_line.mountpoint) == 0) {
      if (fuse_daemonize(command_line.foreground) == 0 && fuse_set_signal_handlers(fuse_get_session(session)) == 0) {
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
  std::free(command_line.mountpoint);
  fuse_opt_free_args(&args);
  return result;
}
