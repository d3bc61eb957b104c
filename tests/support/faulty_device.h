// A modelled device whose faults a test sets while it is mounted: requests held
// until the test lets them go, EIO from a byte, bad sectors, ENOSPC, the layer
// gone. Whatever the test did, every hold is let go before anything is unmounted.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "modelled_device.h"

namespace ordalis::test {

using bench::DeviceCosts;
using bench::DeviceMode;

class FaultyDevice {
 public:
  // Why no such device can be had here (root, /dev/fuse, a mount namespace), or
  // empty.
  static std::string CannotStart() { return bench::ModelledDevice::CannotStart(); }

  // The layer alone (kLayer: files read and written through it are the
  // device's requests), or a stick of image_megabytes formatted ext4 or exFAT
  // on a loop device over it, whose image is the layer's file "/stick.img".
  explicit FaultyDevice(DeviceMode mode, DeviceCosts costs = {}, int image_megabytes = 64)
      : device_(mode, costs, image_megabytes) {}
  ~FaultyDevice() { Set("clear"); }
  FaultyDevice(const FaultyDevice&) = delete;
  FaultyDevice& operator=(const FaultyDevice&) = delete;

  // Empty once the device is mounted, else why not.
  const std::string& Failure() const { return device_.Failure(); }
  // Where a test reads and writes through the device.
  const std::filesystem::path& Folder() const { return device_.Folder(); }
  // Where the layer keeps its bytes (a tmpfs): what the device holds, read
  // without asking it.
  const std::filesystem::path& Backing() const { return device_.Backing(); }
  // The layer's name for a file of Folder() (kLayer): "/" and its relative path.
  std::string LayerPath(const std::filesystem::path& file) const {
    return "/" + file.lexically_relative(device_.Folder()).generic_string();
  }

  // One line of the layer's control file (see ordalis-slow-device --help), for
  // example "bad-sectors 40" or "eio /a.jpg 4096"; empty when the layer took
  // it, else why not.
  std::string Set(const std::string& line) {
    std::ofstream control(device_.Layer() / ".slow-device-faults");
    control << line << '\n';
    control.flush();
    return control ? std::string() : "the layer refused \"" + line + "\"";
  }

  // Requests of a kind (read, write, flush, close, statfs, getattr, remove,
  // create, open, rename), of one path of the layer or all, wait until let go.
  std::string Hold(const std::string& kind, const std::string& layerPath = "") {
    return Set("hold " + kind + (layerPath.empty() ? "" : " " + layerPath));
  }
  std::string Release(const std::string& kind = "") { return Set("release" + (kind.empty() ? "" : " " + kind)); }
  // The layer ends as a pulled stick or a crashed daemon does: every request
  // then fails with ENOTCONN.
  void Gone() { Set("exit"); }

  // How many requests of a kind wait in a hold now.
  int Held(const std::string& kind) const { return static_cast<int>(Counter("held_" + kind)); }
  // Waits until at least `count` requests of a kind are held; whether they were
  // within the patience, which a device that never asks is not worth more.
  bool AwaitHeld(const std::string& kind, int count = 1,
                 std::chrono::steady_clock::duration patience = std::chrono::seconds(30)) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (Held(kind) < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Requests the layer failed on purpose so far.
  unsigned long long Injected() const { return Counter("faults_injected"); }

  // One of the layer's counters (read_requests, flush_requests...: see
  // .slow-device-stats); 0 once the layer is gone.
  unsigned long long Counter(const std::string& name) const {
    std::ifstream in(device_.Layer() / ".slow-device-stats");
    std::string key;
    unsigned long long value = 0;
    while (in >> key >> value) {
      if (key == name) return value;
    }
    return 0;
  }

  // The stick pulled out and plugged in again: what is read afterwards comes
  // from the device. Empty on success, else why not. Faults stay as they are.
  std::string Replug() { return device_.Replug(); }

 private:
  bench::ModelledDevice device_;
};

}  // namespace ordalis::test
