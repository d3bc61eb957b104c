// ordalis_crash_check: what a stick may hold if the power goes at any moment of
// a save. A save of forged photos over an old backup, on an ext4 or exFAT stick
// whose every write and flush the slow device's layer journals; then the image
// as it was before, replayed to each crash state, checked by fsck, mounted
// read-only and held to three promises:
//   partial: every file bearing a photo's name (the new ones, and the old
//     backup's that are still there) is that photo byte for byte; temporary
//     copies (~ordalis-copy-N.part) may hold anything;
//   lost: every photo the figure told as saved before the next flush ended is
//     whole under its name;
//   outside: nothing outside the backup folder differs from before the save.
// A crash state is the image with the writes the layer met before a flush
// began, once that flush has ended (what the device must hold), plus any of the
// writes that follow, until the next flush ends, taken in the layer's order
// (what it may hold besides). A photo told is one the figure showed at that
// moment, polled every 0.2 ms as the window's timer would, more often. A state
// fsck finds fault with is held to the promises again once fsck -y mended it.
// Usage (root): ordalis_crash_check [--fs=ext4|exfat] [--photos=N] [--prefixes=K] [--stop] [--seed=S]
//                                   [--piece=KIB] [--keep=DIR]
//   --fs: one file system (default both); --photos: the save's photos (40, of
//   100 KB to 1 MB; the old backup holds 12); --prefixes=K: K states taken
//   evenly between two flushes (default: one after every piece of a write);
//   --piece=KIB: the pieces a write is cut in, of which the device may have
//   written any first ones (128; 0: each write whole); --stop: the
//   window's stop asked once half the photos are told; --keep=DIR: the first
//   three states that break a promise copied there, as images to look into.
// Prints the states checked and every broken promise; exits 1 when one broke.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backup/save_selection.h"
#include "crash_journal.h"
#include "support/mounts.h"

namespace {

namespace fs = std::filesystem;
using namespace ordalis;
using Clock = std::chrono::steady_clock;

constexpr const char* kBackupName = "Sauvegarde Ordalis";
constexpr int kImageMegabytes = 128;
constexpr const char* kImagePath = "/stick.img";  // the stick's image, in the layer

double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// Waits until done() holds, 10 s at most; whether it held.
template <typename Done>
bool WaitFor(Done done) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A file of a crash state may fail to read (EIO on a broken cluster chain).
std::optional<std::string> ReadAll(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[1 << 16];
  ssize_t got = 0;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  if (got < 0) return std::nullopt;
  return bytes;
}

bool WriteAll(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string RandomBytes(std::size_t size, std::mt19937& random) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Files by path relative to the root, and the folders apart; what could not
// be read, apart again.
struct Tree {
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  std::set<std::string> unreadable;
};

// What is under root, skipping the folder named skip (relative) and ext4's
// lost+found; false when the walk itself could not go on.
bool ReadTree(const fs::path& root, const std::string& skip, Tree& tree) {
  std::error_code error;
  fs::recursive_directory_iterator walk(root, error), end;
  if (error) return false;
  for (; walk != end; walk.increment(error)) {
    if (error) return false;
    const std::string relative = walk->path().lexically_relative(root).string();
    if (relative == skip || relative == "lost+found") {
      walk.disable_recursion_pending();
      continue;
    }
    if (walk->is_directory(error)) {
      tree.folders.insert(relative);
    } else if (const std::optional<std::string> bytes = ReadAll(walk->path()); bytes) {
      tree.files[relative] = *bytes;
    } else {
      tree.unreadable.insert(relative);
    }
  }
  return !error;
}

bool IsTemporary(const std::string& name) { return name.starts_with("~ordalis-copy-") && name.ends_with(".part"); }

// What the stick holds before the save, and the photos the save copies.
struct Layout {
  Tree outside;                                    // everything but the backup folder
  std::map<std::string, std::string> oldBackup;    // relative to the backup folder
  std::map<std::string, std::string> photos;       // by name
  std::vector<std::string> photoPaths;             // the selection, on the host
};

Layout Forge(const fs::path& photoFolder, int photoCount, std::mt19937& random) {
  Layout layout;
  std::uniform_int_distribution<std::size_t> photoSize(100'000, 1'000'000);
  for (int i = 0; i < photoCount; ++i) {
    const std::string name = "IMG_" + std::to_string(1000 + i) + ".JPG";
    layout.photos[name] = RandomBytes(photoSize(random), random);
    layout.photoPaths.push_back((photoFolder / name).string());
    WriteAll(layout.photoPaths.back(), layout.photos[name]);
  }
  std::uniform_int_distribution<std::size_t> oldSize(100'000, 400'000);
  for (int i = 0; i < 10; ++i) {
    layout.oldBackup["OLD_" + std::to_string(2000 + i) + ".JPG"] = RandomBytes(oldSize(random), random);
  }
  layout.oldBackup["vieux/OLD_2100.JPG"] = RandomBytes(oldSize(random), random);
  layout.oldBackup["vieux/IMG_1001.JPG"] = RandomBytes(oldSize(random), random);
  // A photo's name outside the backup folder, which no save may touch.
  layout.outside.files["Sauvegarde Ordalis ancienne/IMG_1000.JPG"] = RandomBytes(300'000, random);
  layout.outside.files["lisez-moi.txt"] = "Cette clé appartient à Ordalis.\n";
  layout.outside.files["Documents/lettre.txt"] = std::string(20'000, 'l');
  layout.outside.files["Documents/Factures/2025.txt"] = RandomBytes(70'000, random);
  layout.outside.files["Musique/morceau.bin"] = RandomBytes(1'500'000, random);
  for (const auto& [path, bytes] : layout.outside.files) {
    for (fs::path folder = fs::path(path).parent_path(); !folder.empty(); folder = folder.parent_path()) {
      layout.outside.folders.insert(folder.string());
    }
  }
  return layout;
}

bool IsExt4(const std::string& kind) { return kind == "ext4"; }

// A loop device over the image ("/dev/loopN"), or empty.
std::string AttachLoop(const fs::path& image) {
  std::string loop;
  if (!test::Run({"losetup", "--find", "--show", image.string()}, &loop)) return {};
  return loop;
}

// The loop device let go, once nothing holds it: exfat-fuse lets it go a
// little after its unmount.
void DetachLoop(const std::string& loop) {
  test::Run({"losetup", "--detach", loop});
  const fs::path backing = "/sys/block/" + fs::path(loop).filename().string() + "/loop/backing_file";
  WaitFor([&] { return !fs::exists(backing); });
}

// The image at the folder at, as the stick is mounted: ext4 by the kernel,
// exFAT by exfat-fuse; the loop device it holds in loop.
bool MountImage(const std::string& kind, const fs::path& image, const fs::path& at, bool readOnly, std::string& loop,
                std::string* why = nullptr) {
  loop = AttachLoop(image);
  if (loop.empty()) {
    if (why != nullptr) *why = "no loop device";
    return false;
  }
  bool mounted = false;
  if (IsExt4(kind)) {
    mounted = ::mount(loop.c_str(), at.c_str(), "ext4", readOnly ? MS_RDONLY : 0, nullptr) == 0;
    if (!mounted && why != nullptr) *why = std::strerror(errno);
  } else {
    std::vector<std::string> command = {"mount.exfat-fuse", loop, at.string()};
    if (readOnly) command.insert(command.begin() + 1, {"-o", "ro"});
    mounted = test::Run(command, why);
  }
  if (!mounted) {
    DetachLoop(loop);
    loop.clear();
  }
  return mounted;
}

void UnmountImage(const fs::path& at, std::string& loop) {
  if (!WaitFor([&] { return ::umount2(at.c_str(), 0) == 0; })) ::umount2(at.c_str(), MNT_DETACH);
  if (!loop.empty()) DetachLoop(loop);
  loop.clear();
}

// An image formatted and filled with the layout, through a loop device of its own.
std::string MakeBaseImage(const std::string& kind, const fs::path& image, const fs::path& at, const Layout& layout) {
  { std::ofstream(image).close(); }
  fs::resize_file(image, std::uintmax_t{kImageMegabytes} << 20);
  const bool formatted = IsExt4(kind) ? test::Run({"mkfs.ext4", "-q", "-F", "-E",
                                                   "lazy_itable_init=0,lazy_journal_init=0", image.string()})
                                      : test::Run({"mkfs.exfat", image.string()});
  if (!formatted) return "mkfs." + kind + " failed";
  fs::create_directories(at);
  std::string loop;
  if (!MountImage(kind, image, at, false, loop)) return "cannot mount the fresh " + kind + " image";
  bool written = true;
  for (const auto& [path, bytes] : layout.outside.files) written = written && WriteAll(at / path, bytes);
  for (const auto& [path, bytes] : layout.oldBackup) written = written && WriteAll(at / kBackupName / path, bytes);
  UnmountImage(at, loop);
  return written ? std::string() : "cannot lay the stick out";
}

// The layer over a folder holding the image, journaling, and the stick mounted
// from it; all undone by Down.
class Stick {
 public:
  Stick(const std::string& kind, const fs::path& root) : kind_(kind), root_(root) {}
  ~Stick() { Down(); }

  std::string Up(const fs::path& journal) {
    const fs::path layer = root_ / "layer";
    fs::create_directories(layer);
    fs::create_directories(root_ / "stick");
    std::vector<std::string> command = {ORDALIS_SLOW_DEVICE, (root_ / "backing").string(), layer.string(), "-f",
                                        // a stick's pace, so that the save makes batches as it does on one
                                        "--write-mbps=20", "--flush-ms=30", "--journal=" + journal.string()};
    std::vector<char*> argv;
    for (std::string& part : command) argv.push_back(part.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    layer_ = ::fork();
    if (layer_ < 0) return "cannot start the layer";
    if (layer_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (!WaitFor([&] { return fs::exists(layer / ".slow-device-stats"); })) return "the layer did not mount";
    layerMounted_ = true;
    std::string loop;
    if (!test::Run({"losetup", "--find", "--show", "--direct-io=on", (layer / "stick.img").string()}, &loop) ||
        loop.empty()) {
      return "no loop device for the stick";
    }
    loop_ = loop;
    const fs::path stick = root_ / "stick";
    const bool mounted = IsExt4(kind_) ? ::mount(loop_.c_str(), stick.c_str(), "ext4", 0, nullptr) == 0
                                       : test::Run({"mount.exfat-fuse", loop_, stick.string()});
    if (!mounted) return "cannot mount the stick";
    stickMounted_ = true;
    return {};
  }

  fs::path Folder() const { return root_ / "stick"; }

  // Unmounted as a user's eject does, then the layer ended: its journal complete.
  void Down() {
    if (stickMounted_) WaitFor([&] { return ::umount2(Folder().c_str(), 0) == 0; });
    stickMounted_ = false;
    if (!loop_.empty()) {
      test::Run({"losetup", "--detach", loop_});
      // exfat-fuse lets the device go a little after its unmount.
      const fs::path backing = "/sys/block/" + fs::path(loop_).filename().string() + "/loop/backing_file";
      WaitFor([&] { return !fs::exists(backing); });
      loop_.clear();
    }
    if (layerMounted_) {
      const fs::path layer = root_ / "layer";
      if (!WaitFor([&] { return ::umount2(layer.c_str(), 0) == 0; })) ::umount2(layer.c_str(), MNT_DETACH);
      layerMounted_ = false;
    }
    if (layer_ > 0) {
      int status = 0;
      if (!WaitFor([&] { return ::waitpid(layer_, &status, WNOHANG) == layer_; })) {
        ::kill(layer_, SIGTERM);
        ::waitpid(layer_, &status, 0);
      }
      layer_ = -1;
    }
  }

 private:
  std::string kind_;
  fs::path root_;
  pid_t layer_ = -1;
  bool layerMounted_ = false;
  bool stickMounted_ = false;
  std::string loop_;
};

// The figure, each time it moved: when, and to what.
struct Told {
  double seconds;
  int handled;
};

struct Saved {
  SaveReport report;
  std::vector<Told> told;
  // When the window's stop was asked: the window is gone, and tells nothing more.
  double stopAskedAt = std::numeric_limits<double>::infinity();
};

Saved WatchedSave(const Layout& layout, const fs::path& backup, bool stopHalfway) {
  SaveProgress progress;
  Saved saved;
  std::atomic<bool> done{false};
  const int half = static_cast<int>(layout.photoPaths.size() / 2);
  std::thread watcher([&] {
    int shown = 0;
    for (;;) {
      const bool last = done;
      const int handled = progress.handled;
      if (handled != shown) {
        saved.told.push_back({Now(), handled});
        shown = handled;
      }
      if (stopHalfway && handled >= half && !progress.stop) {
        progress.stop = true;
        saved.stopAskedAt = Now();
      }
      if (last) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  saved.report = SaveSelection(layout.photoPaths, backup.string(), {}, progress);
  done = true;
  watcher.join();
  return saved;
}

// The photos told as saved up to a moment: the figure counts the photos left
// out too, which in a run with no fault are those a stop leaves, told last.
int ToldSavedBefore(const Saved& saved, double seconds) {
  int handled = 0;
  for (const Told& told : saved.told) {
    if (told.seconds < std::min(seconds, saved.stopAskedAt)) handled = told.handled;
  }
  return std::min(handled, saved.report.copied);
}

struct Findings {
  int states = 0;
  int unclean = 0;      // fsck found errors, or the state would not mount
  int uncleanTemporaries = 0;  // of which fsck named temporary copies alone
  int partial = 0;
  int oldPartial = 0;   // of which only the old backup's photos, in their removal
  int brokenMended = 0; // states that break a promise still once fsck mended them
  int lost = 0;
  int outside = 0;
  int shown = 0;        // lines printed, a few per kind

  int Broken() const { return unclean + partial + lost + outside; }

  // fsck's complaints, the first few; those that name temporary copies alone
  // counted apart too.
  void Unclean(std::size_t writes, const char* fsck, const std::string& output) {
    ++unclean;
    std::vector<std::string> errors;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line.starts_with("exfatprogs") || line.starts_with("e2fsck") || line.starts_with("Pass ") ||
          line.find("state.img") != std::string::npos) {
        continue;
      }
      errors.push_back(line);
    }
    const bool temporariesOnly =
        !errors.empty() && std::all_of(errors.begin(), errors.end(), [](const std::string& line) {
          return line.find("/~ordalis-copy-") != std::string::npos && line.find(".JPG") == std::string::npos;
        });
    if (temporariesOnly) ++uncleanTemporaries;
    for (std::size_t k = 0; k < errors.size() && k < 3; ++k) {
      Say("unclean", writes, std::string(fsck) + ": " + errors[k].substr(0, 200));
    }
  }

  void Say(const char* kind, std::size_t writes, const std::string& what) {
    if (shown++ < 40) std::printf("    %s (after %zu pieces): %s\n", kind, writes, what.c_str());
  }
};

// One crash state, mounted read-only at mnt: what it breaks.
void CheckMounted(const fs::path& mnt, const Layout& layout, int required, std::size_t writes, Findings& findings) {
  bool partial = false, oldPartial = false, outside = false;
  Tree tree;
  if (!ReadTree(mnt, kBackupName, tree)) {
    findings.Say("outside", writes, "part of the stick cannot be read");
    outside = true;
  } else if (tree.folders != layout.outside.folders) {
    findings.Say("outside", writes, "the folders outside the backup folder changed");
    outside = true;
  } else {
    for (const auto& [path, bytes] : layout.outside.files) {
      const auto found = tree.files.find(path);
      if (found == tree.files.end() || found->second != bytes) {
        findings.Say("outside", writes, path + (found == tree.files.end() ? " is gone" : " changed"));
        outside = true;
      }
    }
    for (const auto& [path, bytes] : tree.files) {
      if (!layout.outside.files.contains(path)) {
        findings.Say("outside", writes, path + " appeared");
        outside = true;
      }
    }
    for (const std::string& path : tree.unreadable) {
      findings.Say("outside", writes, path + " cannot be read");
      outside = true;
    }
  }
  int whole = 0;
  const fs::path backup = mnt / kBackupName;
  Tree inside;
  if (!fs::is_directory(backup)) {
    findings.Say("outside", writes, "the backup folder is gone");
    outside = true;
  } else if (!ReadTree(backup, "", inside)) {
    findings.Say("partial", writes, "the backup folder cannot be read");
    partial = true;
  } else {
    for (const auto& [path, bytes] : inside.files) {
      const std::string name = fs::path(path).filename().string();
      if (IsTemporary(name)) continue;
      const auto old = layout.oldBackup.find(path);
      const auto photo = layout.photos.find(path);
      const std::string* expected = old != layout.oldBackup.end() ? &old->second
                                    : photo != layout.photos.end() ? &photo->second
                                                                   : nullptr;
      if (expected == nullptr) {
        findings.Say("partial", writes, "an unknown file " + path + " in the backup folder");
        partial = true;
      } else if (bytes != *expected) {
        const bool isOld = old != layout.oldBackup.end();
        findings.Say("partial", writes,
                     path + " holds " + std::to_string(bytes.size()) + " bytes that are not its " +
                         std::to_string(expected->size()) + (isOld ? " (old backup)" : ""));
        (isOld ? oldPartial : partial) = true;
      } else if (photo != layout.photos.end()) {
        ++whole;
      }
    }
    for (const std::string& path : inside.unreadable) {
      if (IsTemporary(fs::path(path).filename().string())) continue;
      findings.Say("partial", writes, path + " cannot be read");
      partial = true;
    }
  }
  if (whole < required) {
    findings.Say("lost", writes,
                 std::to_string(required) + " photos told as saved, " + std::to_string(whole) + " whole");
    ++findings.lost;
  }
  findings.partial += partial || oldPartial ? 1 : 0;
  findings.oldPartial += oldPartial && !partial ? 1 : 0;
  findings.outside += outside ? 1 : 0;
}

bool CopyImage(const fs::path& from, const fs::path& to) {
  std::error_code error;
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
}

// The state at scratch mounted read-only, as the stick is, and held to the
// promises.
void CheckMountedState(const std::string& kind, const fs::path& scratch, const fs::path& mnt, const Layout& layout,
                       int required, std::size_t writes, Findings& findings) {
  std::string output, loop;
  if (!MountImage(kind, scratch, mnt, true, loop, &output)) {
    findings.Say("unclean", writes, "does not mount: " + output.substr(0, 300));
    ++findings.unclean;
    return;
  }
  try {
    CheckMounted(mnt, layout, required, writes, findings);
  } catch (const std::exception& error) {
    findings.Say("partial", writes, std::string("the state cannot be read: ") + error.what());
    ++findings.partial;
  }
  UnmountImage(mnt, loop);
}

// The state at scratch: checked by fsck and mounted read-only. ext4 is mounted
// first, as a stick plugged in again is, which replays its journal (a
// read-only mount of a writable device does), and checked after. A state fsck
// finds fault with is held to the promises again once fsck has mended it, as
// a user's system may offer to.
void CheckState(const std::string& kind, const fs::path& scratch, const fs::path& mnt, const Layout& layout,
                int required, std::size_t writes, Findings& findings) {
  ++findings.states;
  const int uncleanBefore = findings.unclean;
  std::string output;
  if (!IsExt4(kind) && !test::Run({"fsck.exfat", "-n", scratch.string()}, &output)) {
    findings.Unclean(writes, "fsck.exfat", output);
  }
  CheckMountedState(kind, scratch, mnt, layout, required, writes, findings);
  if (IsExt4(kind) && !test::Run({"fsck.ext4", "-f", "-n", scratch.string()}, &output)) {
    findings.Unclean(writes, "fsck.ext4", output);
  }
  if (findings.unclean == uncleanBefore) return;
  // fsck -y exits 1 when it mended the file system.
  test::Run({IsExt4(kind) ? "fsck.ext4" : "fsck.exfat", IsExt4(kind) ? "-fy" : "-y", scratch.string()});
  Findings mended;
  mended.shown = 40;
  CheckMountedState(kind, scratch, mnt, layout, required, writes, mended);
  if (mended.Broken() > 0) {
    ++findings.brokenMended;
    findings.Say("mended", writes, "once fsck mended it, a promise is still broken");
  }
}

struct Options {
  std::vector<std::string> kinds = {"ext4", "exfat"};
  int photos = 40;
  int prefixes = -1;  // -1: every write
  bool stop = false;
  unsigned seed = 20261218;
  std::string keep;  // where the first states that break a promise are copied, when given
  std::uint64_t pieceBytes = 128 << 10;  // 0: each write whole
};

// The crash states of one save on one file system; whether every promise held.
bool CheckSave(const std::string& kind, const fs::path& root, const Options& options) {
  std::mt19937 random(options.seed);
  const Layout layout = Forge(root / "photos", options.photos, random);
  const fs::path base = root / "base.img";
  if (const std::string why = MakeBaseImage(kind, base, root / "layout", layout); !why.empty()) {
    std::printf("%s: skipped: %s\n", kind.c_str(), why.c_str());
    return true;
  }
  fs::create_directories(root / "backing");
  CopyImage(base, root / "backing" / "stick.img");
  const fs::path journal = root / "journal";
  Saved saved;
  {
    Stick stick(kind, root);
    if (const std::string why = stick.Up(journal); !why.empty()) {
      std::printf("%s: skipped: %s\n", kind.c_str(), why.c_str());
      return true;
    }
    saved = WatchedSave(layout, stick.Folder() / kBackupName, options.stop);
  }
  fs::remove(root / "backing" / "stick.img");

  std::vector<bench::JournalRecord> records;
  if (!bench::ReadJournal(journal.string(), records)) {
    std::printf("%s: the layer's journal cannot be read\n", kind.c_str());
    return false;
  }
  std::erase_if(records, [](const bench::JournalRecord& record) { return record.path != kImagePath; });
  // Each flush's start and end, in the pieces of writes met before them; ends
  // in order. A device may have written any first part of a request: each
  // write is taken in pieces.
  struct Piece {
    bool zeros;
    std::int64_t offset;
    std::uint64_t size;
    long bytesAt;
  };
  std::vector<Piece> writes;
  std::map<std::uint64_t, std::size_t> begun;
  struct Ended {
    double seconds;
    std::size_t begunAfter;  // the writes met before it began
    std::size_t endedAfter;  // before it ended
  };
  std::vector<Ended> ends;
  for (const bench::JournalRecord& record : records) {
    if (record.type == 'W' || record.type == 'Z') {
      const std::uint64_t piece = options.pieceBytes > 0 ? options.pieceBytes : std::max<std::uint64_t>(record.size, 1);
      for (std::uint64_t at = 0; at < record.size; at += piece) {
        const std::uint64_t size = std::min(piece, record.size - at);
        writes.push_back({record.type == 'Z', record.offset + static_cast<std::int64_t>(at), size,
                          record.bytes_at + static_cast<long>(at)});
      }
    }
    if (record.type == 'B') begun[record.flush] = writes.size();
    if (record.type == 'E') ends.push_back({record.seconds, begun[record.flush], writes.size()});
  }
  // Between the k-th end and the next, the device holds at least every write
  // met before a flush that ended began, and may hold any met since.
  struct Interval {
    std::size_t least, most;
    int required;
  };
  std::vector<Interval> intervals;
  std::size_t least = 0;
  for (std::size_t k = 0; k <= ends.size(); ++k) {
    if (k > 0) least = std::max(least, ends[k - 1].begunAfter);
    const bool last = k == ends.size();
    intervals.push_back({least, last ? writes.size() : ends[k].endedAfter,
                         ToldSavedBefore(saved, last ? std::numeric_limits<double>::infinity() : ends[k].seconds)});
  }
  std::set<std::size_t> lengths;
  for (const Interval& interval : intervals) {
    const std::size_t span = interval.most - interval.least;
    if (options.prefixes < 0 || span <= static_cast<std::size_t>(options.prefixes) + 1) {
      for (std::size_t n = interval.least; n <= interval.most; ++n) lengths.insert(n);
    } else {
      for (int i = 0; i <= options.prefixes + 1; ++i) {
        const std::size_t step = span * static_cast<std::size_t>(i) / static_cast<std::size_t>(options.prefixes + 1);
        lengths.insert(interval.least + step);
      }
    }
  }
  const SaveReport& report = saved.report;
  std::printf("%s: the save %s: %d of %zu photos copied, %zu not; the figure moved %zu times\n", kind.c_str(),
              report.stopped ? "stopped" : (report.Complete() ? "complete" : "INCOMPLETE"), report.copied,
              layout.photoPaths.size(), report.notCopied.size(), saved.told.size());
  const auto isWrite = [](const bench::JournalRecord& record) { return record.type == 'W' || record.type == 'Z'; };
  std::printf("  the layer met %zu writes (%zu pieces) and %zu flushes; %zu crash states to check\n",
              static_cast<std::size_t>(std::count_if(records.begin(), records.end(), isWrite)), writes.size(),
              ends.size(), lengths.size());

  // The states in order of their writes, each replayed onto the last.
  const fs::path cursor = root / "cursor.img";
  const fs::path scratch = root / "state.img";
  const fs::path mnt = root / "state";
  fs::create_directories(mnt);
  CopyImage(base, cursor);
  const int image = ::open(cursor.c_str(), O_WRONLY);
  const int bytes = ::open(journal.c_str(), O_RDONLY);
  if (image < 0 || bytes < 0) {
    std::printf("%s: cannot replay the journal\n", kind.c_str());
    return false;
  }
  Findings findings;
  std::size_t applied = 0;
  int kept = 0;
  std::string buffer;
  for (const std::size_t length : lengths) {
    for (; applied < length; ++applied) {
      const Piece& write = writes[applied];
      buffer.assign(write.size, '\0');
      if (!write.zeros &&
          ::pread(bytes, buffer.data(), buffer.size(), write.bytesAt) != static_cast<ssize_t>(buffer.size())) {
        std::printf("%s: the journal is cut short\n", kind.c_str());
        return false;
      }
      if (::pwrite(image, buffer.data(), buffer.size(), write.offset) != static_cast<ssize_t>(buffer.size())) {
        std::printf("%s: cannot replay onto the image\n", kind.c_str());
        return false;
      }
    }
    int required = 0;
    for (const Interval& interval : intervals) {
      if (interval.least <= length && length <= interval.most) required = std::max(required, interval.required);
    }
    CopyImage(cursor, scratch);
    const int broken = findings.Broken();
    CheckState(kind, scratch, mnt, layout, required, length, findings);
    if (findings.Broken() > broken && !options.keep.empty() && kept++ < 3) {
      const fs::path copy = fs::path(options.keep) / (kind + "-after-" + std::to_string(length) + "-pieces.img");
      if (CopyImage(cursor, copy)) std::printf("    kept as %s\n", copy.c_str());
    }
  }
  ::close(image);
  ::close(bytes);
  const bool clean = findings.Broken() == 0;
  std::printf("  %s: %d states checked: %d unclean (%d of them in temporary copies alone), %d with a photo's "
              "name on other bytes (%d of them in the old backup alone), %d told-but-lost, %d changed outside; "
              "%d break one still once fsck mended them: %s\n",
              kind.c_str(), findings.states, findings.unclean, findings.uncleanTemporaries, findings.partial,
              findings.oldPartial, findings.lost, findings.outside, findings.brokenMended,
              clean ? "all clean" : "PROMISES BROKEN");
  return clean;
}

}  // namespace

int main(int argc, char* argv[]) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--fs=")) {
      options.kinds = {arg.substr(5)};
    } else if (arg.starts_with("--photos=")) {
      options.photos = std::max(2, std::atoi(arg.c_str() + 9));
    } else if (arg.starts_with("--prefixes=")) {
      options.prefixes = std::max(0, std::atoi(arg.c_str() + 11));
    } else if (arg.starts_with("--keep=")) {
      options.keep = arg.substr(7);
      fs::create_directories(options.keep);
    } else if (arg.starts_with("--piece=")) {
      options.pieceBytes = std::strtoull(arg.c_str() + 8, nullptr, 10) << 10;
    } else if (arg == "--stop") {
      options.stop = true;
    } else if (arg.starts_with("--seed=")) {
      options.seed = static_cast<unsigned>(std::strtoul(arg.c_str() + 7, nullptr, 10));
    } else {
      std::printf("usage: %s [--fs=ext4|exfat] [--photos=N] [--prefixes=K] [--piece=KIB] [--stop] [--seed=S]"
                  " [--keep=DIR]\n",
                  argv[0]);
      return 2;
    }
  }
  for (const std::string& kind : options.kinds) {
    if (kind != "ext4" && kind != "exfat") {
      std::printf("unknown file system %s: ext4 or exfat\n", kind.c_str());
      return 2;
    }
  }
  if (::geteuid() != 0) {
    std::printf("skipped: the crash check needs root (FUSE, loop devices, mounts)\n");
    return 0;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    std::printf("skipped: no /dev/fuse\n");
    return 0;
  }
  if (::access(ORDALIS_SLOW_DEVICE, X_OK) != 0) {
    std::printf("skipped: the layer %s is not built\n", ORDALIS_SLOW_DEVICE);
    return 0;
  }
  // Every mount in a namespace of this process's own: nothing shows outside,
  // and nothing stays when it ends.
  if (const std::string why = test::CannotMount(); !why.empty()) {
    std::printf("skipped: %s\n", why.c_str());
    return 0;
  }
  const fs::path root = fs::path("/tmp") / ("crash-" + std::to_string(::getpid()));
  fs::create_directories(root);
  // The images and the journal in memory: each state is a copy of the image.
  if (::mount("ordalis-crash", root.c_str(), "tmpfs", 0, "mode=0700") != 0) {
    std::printf("cannot mount a tmpfs at %s\n", root.c_str());
    return 2;
  }
  bool clean = true;
  for (const std::string& kind : options.kinds) {
    const fs::path run = root / kind;
    fs::create_directories(run);
    clean = CheckSave(kind, run, options) && clean;
    std::error_code ignored;
    fs::remove_all(run, ignored);
  }
  ::umount2(root.c_str(), MNT_DETACH);
  fs::remove(root);
  return clean ? 0 : 1;
}
