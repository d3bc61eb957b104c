// A slow device for a benchmark, as root: the layer ordalis-slow-device over a
// temporary folder, alone (a cold share) or holding the image of a stick
// formatted ext4 or exFAT on a loop device; its counters; the page cache
// dropped before a cold run; and everything undone when it goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace ordalis::bench {

struct DeviceCosts {
  double write_megabytes_per_second = 0;  // 10^6 bytes a second, shared by all writes; 0: no limit
  double flush_milliseconds = 0;          // each flush request (fsync, fdatasync, fsyncdir of the layer)
  double read_milliseconds = 0;           // each read request; requests in flight overlap
  // A share: each request of a walk or a read (lookup, getattr, open, opendir,
  // readdir, read unless charged above, release, releasedir, statfs, access)
  // costs a round trip; requests in flight overlap.
  double request_milliseconds = 0;
  double cache_seconds = 0;   // how long the kernel keeps names and attributes
  bool serial_dirops = false;  // lookups in one folder one at a time, as libfuse 3.14 leaves them
  bool one_at_a_time = false;  // the charged requests served one after the other, as by a card reader
  // The kernel checks each caller against the files' modes (default_permissions):
  // with nothing cached, each walk and each open then asks the attributes again,
  // which a network client does not (it asks the server at the open, or keeps
  // what it was told).
  bool kernel_permissions = true;
};

// What the device has been asked since the layer started; subtract two readings
// for a run.
struct DeviceCounters {
  std::uint64_t read_requests = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t write_requests = 0;
  std::uint64_t bytes_written = 0;
  std::uint64_t flush_requests = 0;  // device flushes: fsync, fdatasync, fsyncdir
  std::uint64_t close_flushes = 0;   // FUSE's flush at each close: counted apart, free
  // The kernel's requests by type (lookup, getattr, open, read...), those about
  // the layer's control files left out.
  std::map<std::string, std::uint64_t> requests;
  DeviceCounters operator-(const DeviceCounters& before) const;
};

enum class DeviceMode {
  kLayer,  // the layer itself: a folder read cold, as from a share or a card reader
  kExt4,   // ext4 on a loop device over an image on the layer: a USB stick
  kExfat,  // the same image formatted exFAT and mounted through exfat-fuse
};

class ModelledDevice {
 public:
  // Why no modelled device can be had in this process, or empty: it needs root,
  // /dev/fuse and a mount namespace of its own (in which it mounts, so that
  // nothing shows outside the benchmark).
  static std::string CannotStart();

  // Starts the device and waits until it is mounted; Failure() says why not.
  // image_megabytes: the stick's size (ext4, exFAT); unused for the layer.
  // Make it on a thread that outlives it, the main one say: the layer ends when
  // the thread that started it does.
  ModelledDevice(DeviceMode mode, DeviceCosts costs, int image_megabytes = 1024);
  ~ModelledDevice();
  ModelledDevice(const ModelledDevice&) = delete;
  ModelledDevice& operator=(const ModelledDevice&) = delete;

  // Empty once the device is ready, else why it could not be had.
  const std::string& Failure() const { return failure_; }

  // Where to write or read through the device: the stick's root, or the
  // layer's root.
  const std::filesystem::path& Folder() const { return folder_; }
  // The layer's backing folder, a tmpfs: what is put there costs nothing but
  // memory (for the layer, the place to lay the photos out before reading them
  // cold through Folder()).
  const std::filesystem::path& Backing() const { return backing_; }

  // The layer's own mount: its counters and its control file, and the image of
  // the stick as /stick.img.
  const std::filesystem::path& Layer() const { return layer_; }

  DeviceCounters Counters() const;

  // The stick unmounted and mounted again, as when it is pulled out and plugged
  // in: what is read from it afterwards comes from the device, not from what
  // the kernel kept. Empty on success, else why not; nothing for the layer.
  std::string Replug();

  // Writes everything back (sync) and drops the page cache, so that the next
  // run reads from the device. Empty on success, else why not.
  static std::string DropCaches();

 private:
  void Start(DeviceMode mode, DeviceCosts costs, int image_megabytes);
  std::string Attach(const std::filesystem::path& image);
  std::string MountStick();
  void AwaitLoopDetached();
  void StartReaper();
  void TearDown();

  std::string failure_;
  DeviceMode mode_ = DeviceMode::kLayer;
  std::filesystem::path root_;     // the temporary folder holding all the rest
  std::filesystem::path backing_;  // root_/backing
  std::filesystem::path layer_;    // root_/layer: the layer's mount point
  std::filesystem::path stick_;    // root_/stick: the stick's mount point
  std::filesystem::path folder_;
  int layer_process_ = -1;
  int reaper_process_ = -1;
  int reaper_pipe_ = -1;  // the write end: closed, by TearDown or by this process's end
  bool backing_mounted_ = false;
  bool layer_mounted_ = false;
  bool stick_mounted_ = false;
  int loop_fd_ = -1;
  std::string loop_;  // /dev/loopN
};

}  // namespace ordalis::bench
