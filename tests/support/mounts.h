// Real file systems for the save's tests, mounted in the test program's own
// mount namespace (see privileges.h) so that nothing shows outside it: tmpfs,
// bind mounts, an ext4 image on a loop device, and an exFAT image through FUSE,
// which ignores letter case and refuses names as a USB stick does. Each says
// why it cannot be had, for the test to skip.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/privileges.h"

extern char** environ;

namespace ordalis::test {

namespace fs = std::filesystem;

// Runs a command found on PATH with its output silenced; true when it exits 0.
inline bool Run(const std::vector<std::string>& command, std::string* output = nullptr) {
  const fs::path log = fs::temp_directory_path() / ("ordalis-run-" + std::to_string(::getpid()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  const bool ran = spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                   WEXITSTATUS(status) == 0;
  if (output != nullptr) {
    std::ifstream in(log);
    std::getline(in, *output, '\0');
    while (!output->empty() && output->back() == '\n') output->pop_back();
  }
  fs::remove(log);
  return ran;
}

// The mounts a test made, undone in reverse order when it goes.
class Mounts {
 public:
  Mounts() = default;
  ~Mounts() { UnmountAll(); }
  Mounts(const Mounts&) = delete;
  Mounts& operator=(const Mounts&) = delete;

  // Empty on success, else why the mount failed.
  std::string Mount(const fs::path& at, const char* type, const char* options, unsigned long flags = 0,
                    const char* source = "none") {
    fs::create_directories(at);
    if (::mount(source, at.c_str(), type, flags, options) != 0) return "mount on " + at.string() + " failed";
    points_.push_back(at);
    return {};
  }

  // A fresh exFAT file system of size MiB at the folder at, its image beside
  // it. Empty on success, else why it cannot be had.
  std::string ExFat(const fs::path& at, int megabytes = 16) {
    if (!CannotMount().empty()) return CannotMount();
    const fs::path image = at.string() + ".img";
    fs::create_directories(at);
    { std::ofstream(image).close(); }
    fs::resize_file(image, static_cast<std::uintmax_t>(megabytes) << 20);
    std::string loop;
    if (!Run({"mkfs.exfat", image.string()})) return "mkfs.exfat is missing or failed (package exfatprogs)";
    if (!Run({"losetup", "--find", "--show", image.string()}, &loop) || loop.empty()) {
      return "no loop device to hold the exFAT image";
    }
    loops_.push_back(loop);
    if (!Run({"mount.exfat-fuse", loop, at.string()})) {
      return "mount.exfat-fuse is missing or failed (package exfat-fuse, and /dev/fuse)";
    }
    points_.push_back(at);
    return {};
  }

  // A fresh ext4 file system of size MiB at the folder at, its image beside it,
  // mounted with options; its loop device's name ("loop3") in device. Empty on
  // success, else why it cannot be had.
  std::string Ext4(const fs::path& at, const char* options, std::string& device, int megabytes = 32) {
    if (!CannotMount().empty()) return CannotMount();
    const fs::path image = at.string() + ".img";
    fs::create_directories(at);
    { std::ofstream(image).close(); }
    fs::resize_file(image, static_cast<std::uintmax_t>(megabytes) << 20);
    if (!Run({"mkfs.ext4", "-q", image.string()})) return "mkfs.ext4 is missing or failed (package e2fsprogs)";
    std::string loop;
    if (!Run({"losetup", "--find", "--show", image.string()}, &loop) || loop.empty()) {
      return "no loop device to hold the ext4 image";
    }
    loops_.push_back(loop);
    if (::mount(loop.c_str(), at.c_str(), "ext4", 0, options) != 0) return "ext4 cannot be mounted here";
    points_.push_back(at);
    device = fs::path(loop).filename().string();
    return {};
  }

  const std::vector<fs::path>& Points() const { return points_; }

  void UnmountAll() {
    for (auto point = points_.rbegin(); point != points_.rend(); ++point) ::umount2(point->c_str(), MNT_DETACH);
    points_.clear();
    for (const std::string& loop : loops_) Run({"losetup", "--detach", loop});
    loops_.clear();
  }

 private:
  std::vector<fs::path> points_;
  std::vector<std::string> loops_;
};

}  // namespace ordalis::test
