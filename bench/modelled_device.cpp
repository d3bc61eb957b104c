// A slow device for a benchmark: started, mounted, counted and undone (see
// modelled_device.h).
#include "modelled_device.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "support/mounts.h"
#include "support/privileges.h"

namespace ordalis::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPatience = std::chrono::seconds(10);

// Waits until done() holds, or the patience runs out; whether it held.
template <typename Done>
bool WaitFor(Done done) {
  const auto deadline = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

fs::path FreshRoot() {
  std::random_device random;
  const fs::path root = fs::temp_directory_path() / ("ordalis-device-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(random()));
  fs::create_directories(root);
  return root;
}

}  // namespace

DeviceCounters DeviceCounters::operator-(const DeviceCounters& before) const {
  DeviceCounters run;
  run.read_requests = read_requests - before.read_requests;
  run.bytes_read = bytes_read - before.bytes_read;
  run.write_requests = write_requests - before.write_requests;
  run.bytes_written = bytes_written - before.bytes_written;
  run.flush_requests = flush_requests - before.flush_requests;
  run.close_flushes = close_flushes - before.close_flushes;
  run.requests = requests;
  for (auto& [type, count] : run.requests) {
    if (const auto was = before.requests.find(type); was != before.requests.end()) count -= was->second;
  }
  return run;
}

std::string ModelledDevice::CannotStart() {
  if (::geteuid() != 0) return "a modelled device needs root (FUSE, a loop device, mounts)";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse";
  if (::access(ORDALIS_SLOW_DEVICE, X_OK) != 0) return "the layer " ORDALIS_SLOW_DEVICE " is not built";
  return test::CannotMount();
}

ModelledDevice::ModelledDevice(DeviceMode mode, DeviceCosts costs, int image_megabytes) {
  failure_ = CannotStart();
  if (!failure_.empty()) return;
  try {
    Start(mode, costs, image_megabytes);
  } catch (const std::exception& error) {
    failure_ = error.what();
  }
  if (!failure_.empty()) TearDown();
}

ModelledDevice::~ModelledDevice() { TearDown(); }

void ModelledDevice::Start(DeviceMode mode, DeviceCosts costs, int image_megabytes) {
  mode_ = mode;
  root_ = FreshRoot();
  backing_ = root_ / "backing";
  layer_ = root_ / "layer";
  stick_ = root_ / "stick";
  fs::create_directories(backing_);
  fs::create_directories(layer_);
  StartReaper();
  // The backing folder is held in memory, so that what a read or a write costs
  // is the model's alone: on disk, a dropped cache would add the disk's own
  // latency to every cold read.
  if (::mount("ordalis-device", backing_.c_str(), "tmpfs", 0, "mode=0755") != 0) {
    failure_ = "cannot mount a tmpfs for the backing folder";
    return;
  }
  backing_mounted_ = true;

  // The stick is formatted on the backing folder, at memory's speed: only what
  // the benchmark does with it goes through the model. ext4's tables and journal
  // are written now rather than lazily, in the background, during a run.
  const fs::path image = backing_ / "stick.img";
  if (mode != DeviceMode::kLayer) {
    { std::ofstream(image).close(); }
    fs::resize_file(image, static_cast<std::uintmax_t>(image_megabytes) << 20);
    const bool formatted =
        mode == DeviceMode::kExt4
            ? test::Run({"mkfs.ext4", "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image.string()})
            : test::Run({"mkfs.exfat", image.string()});
    if (!formatted) {
      failure_ = mode == DeviceMode::kExt4 ? "mkfs.ext4 failed (package e2fsprogs)"
                                           : "mkfs.exfat is missing or failed (package exfatprogs)";
      return;
    }
  }

  auto number = [](double value) { return std::to_string(value); };
  std::vector<std::string> command = {ORDALIS_SLOW_DEVICE,
                                      backing_.string(),
                                      layer_.string(),
                                      "-f",
                                      "-o",
                                      costs.kernel_permissions ? "allow_other,default_permissions" : "allow_other",
                                      "--write-mbps=" + number(costs.write_megabytes_per_second),
                                      "--flush-ms=" + number(costs.flush_milliseconds),
                                      "--cache-s=" + number(costs.cache_seconds)};
  if (costs.request_milliseconds > 0) command.push_back("--request-ms=" + number(costs.request_milliseconds));
  if (costs.read_milliseconds > 0 || costs.request_milliseconds <= 0) {
    command.push_back("--read-ms=" + number(costs.read_milliseconds));
  }
  if (costs.serial_dirops) command.push_back("--serial-dirops");
  if (costs.one_at_a_time) command.push_back("--one-at-a-time");
  // Each write, flush, hold and fault of the layer, timed, for tracing a run.
  if (const char* log = std::getenv("ORDALIS_DEVICE_LOG"); log != nullptr && *log != '\0') {
    command.push_back(std::string("--log=") + log);
  }
  std::vector<char*> argv;
  for (std::string& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);
  const std::string log = (root_ / "layer.log").string();
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    failure_ = "cannot start the layer (fork failed)";
    return;
  }
  if (child == 0) {
    // The layer goes with the benchmark, however the benchmark ends.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    // A device does not wait for the host's processor: ahead of the benchmark
    // and whatever else runs, a request's wake-up is on time.
    ::setpriority(PRIO_PROCESS, 0, -15);
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::close_range(3, ~0U, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  layer_process_ = child;
  const fs::path stats = layer_ / ".slow-device-stats";
  bool exited = false;
  WaitFor([&] {
    int status = 0;
    if (::waitpid(layer_process_, &status, WNOHANG) == layer_process_) exited = true;
    struct stat st {};
    return exited || ::stat(stats.c_str(), &st) == 0;
  });
  if (exited) layer_process_ = -1;
  struct stat st {};
  if (exited || ::stat(stats.c_str(), &st) != 0) {
    std::ifstream in(log);
    std::string why;
    std::getline(in, why);
    failure_ = "the layer did not mount" + (why.empty() ? std::string() : ": " + why);
    return;
  }
  layer_mounted_ = true;

  if (mode == DeviceMode::kLayer) {
    folder_ = layer_;
    return;
  }
  fs::create_directories(stick_);
  failure_ = MountStick();
}

std::string ModelledDevice::MountStick() {
  if (std::string why = Attach(layer_ / "stick.img"); !why.empty()) return why;
  if (mode_ == DeviceMode::kExt4) {
    if (::mount(loop_.c_str(), stick_.c_str(), "ext4", 0, nullptr) != 0) {
      return "cannot mount the ext4 stick from " + loop_;
    }
  } else if (!test::Run({"mount.exfat-fuse", loop_, stick_.string()})) {
    return "mount.exfat-fuse is missing or failed (package exfat-fuse)";
  }
  stick_mounted_ = true;
  // The mount holds the loop device now; it detaches itself when the mount goes.
  ::close(loop_fd_);
  loop_fd_ = -1;
  folder_ = stick_;
  return {};
}

std::string ModelledDevice::Replug() {
  if (!stick_mounted_) return mode_ == DeviceMode::kLayer ? std::string() : "the stick is not mounted";
  if (::umount2(stick_.c_str(), 0) != 0) return "the stick is busy: it cannot be unmounted";
  stick_mounted_ = false;
  AwaitLoopDetached();
  return MountStick();
}

// exfat-fuse lets the device go a little after its unmount; the image is not
// attached again, nor the layer stopped, until the loop device has let it go.
void ModelledDevice::AwaitLoopDetached() {
  if (loop_fd_ >= 0) ::close(loop_fd_);
  loop_fd_ = -1;
  if (loop_.empty()) return;
  const fs::path backing_file = "/sys/block/" + loop_.substr(5) + "/loop/backing_file";
  if (!WaitFor([&] { return !fs::exists(backing_file); })) test::Run({"losetup", "--detach", loop_});
  loop_.clear();
}

// A shell that waits for this process to end, by the end of a pipe only this
// process holds, then undoes whatever is still mounted: so that an abort or an
// uncaught exception, which run no destructor, leave no stick mounted, no
// exfat-fuse waiting and no loop device behind.
void ModelledDevice::StartReaper() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  std::string root = root_.string();
  std::string script =
      "read _; umount -l \"$1/stick\"; umount -l \"$1/layer\"; umount -l \"$1/backing\"; rm -rf \"$1\"";
  char shell[] = "/bin/sh", dash_c[] = "-c", name[] = "ordalis-device-reaper";
  char* argv[] = {shell, dash_c, script.data(), name, root.data(), nullptr};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(ends[0], 0);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::close_range(3, ~0U, 0);  // holding none of the benchmark's own pipes open
    ::execv(argv[0], argv);
    ::_exit(127);
  }
  ::close(ends[0]);
  if (child < 0) {
    ::close(ends[1]);
    return;
  }
  reaper_process_ = child;
  reaper_pipe_ = ends[1];
}

// A loop device over the image, which detaches itself once nothing holds it
// open: after the stick is unmounted, or if the benchmark dies.
std::string ModelledDevice::Attach(const fs::path& image) {
  const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return "no /dev/loop-control";
  const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
  if (file < 0) {
    ::close(control);
    return "cannot open the image through the layer";
  }
  std::string why = "no free loop device";
  for (int attempt = 0; attempt < 8 && loop_fd_ < 0; ++attempt) {
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    if (number < 0) break;
    const std::string name = "/dev/loop" + std::to_string(number);
    const int loop = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (loop < 0) continue;
    loop_config config{};
    config.fd = static_cast<__u32>(file);
    // Direct I/O, as a stick takes the kernel's writes: no second page cache
    // over the image, and each of the stick's requests one request of the layer.
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR | LO_FLAGS_DIRECT_IO;
    bool configured = ::ioctl(loop, LOOP_CONFIGURE, &config) == 0;
    if (!configured && errno == EINVAL) {
      config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
      configured = ::ioctl(loop, LOOP_CONFIGURE, &config) == 0;
    }
    if (configured) {
      loop_fd_ = loop;
      loop_ = name;
      why.clear();
    } else {
      ::close(loop);  // taken by someone else meanwhile: the next free one
    }
  }
  ::close(file);
  ::close(control);
  return why;
}

void ModelledDevice::TearDown() {
  if (stick_mounted_ && ::umount2(stick_.c_str(), 0) != 0) ::umount2(stick_.c_str(), MNT_DETACH);
  stick_mounted_ = false;
  AwaitLoopDetached();
  if (layer_mounted_ && ::umount2(layer_.c_str(), 0) != 0) ::umount2(layer_.c_str(), MNT_DETACH);
  layer_mounted_ = false;
  if (layer_process_ > 0) {
    ::kill(layer_process_, SIGTERM);
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(layer_process_, &status, WNOHANG) == layer_process_; })) {
      ::kill(layer_process_, SIGKILL);
      ::waitpid(layer_process_, &status, 0);
    }
    layer_process_ = -1;
  }
  if (backing_mounted_ && ::umount2(backing_.c_str(), 0) != 0) ::umount2(backing_.c_str(), MNT_DETACH);
  backing_mounted_ = false;
  if (!root_.empty()) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    root_.clear();
  }
  if (reaper_pipe_ >= 0) {
    ::close(reaper_pipe_);  // nothing left for the reaper to do: it ends
    reaper_pipe_ = -1;
    int status = 0;
    ::waitpid(reaper_process_, &status, 0);
    reaper_process_ = -1;
  }
}

DeviceCounters ModelledDevice::Counters() const {
  std::map<std::string, std::uint64_t> values;
  std::ifstream in(layer_ / ".slow-device-stats");
  std::string name;
  std::uint64_t value = 0;
  while (in >> name >> value) values[name] = value;
  DeviceCounters counters;
  counters.read_requests = values["read_requests"];
  counters.bytes_read = values["bytes_read"];
  counters.write_requests = values["write_requests"];
  counters.bytes_written = values["bytes_written"];
  counters.flush_requests = values["flush_requests"];
  counters.close_flushes = values["close_flushes"];
  for (const auto& [name, count] : values) {
    if (name.starts_with("requests_")) counters.requests[name.substr(9)] = count;
  }
  return counters;
}

std::string ModelledDevice::DropCaches() {
  ::sync();
  std::ofstream drop("/proc/sys/vm/drop_caches");
  drop << "3\n";
  drop.flush();
  return drop ? std::string() : "cannot drop the page cache (writing /proc/sys/vm/drop_caches needs root)";
}

}  // namespace ordalis::bench
