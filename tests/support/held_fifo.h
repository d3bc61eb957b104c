// A read held in the kernel until the test lets it go, with no privilege: opening
// a FIFO for reading blocks until a writer opens it. POSIX and the standard library only.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace ordalis::test {

class HeldFifo {
 public:
  explicit HeldFifo(std::filesystem::path path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
  }
  ~HeldFifo() {
    Release();
    if (writer_ >= 0) ::close(writer_);
    if (made_) ::unlink(path_.c_str());
  }
  HeldFifo(const HeldFifo&) = delete;
  HeldFifo& operator=(const HeldFifo&) = delete;

  bool Made() const { return made_; }
  // Waits in the kernel, as a read from a device that does not answer, until
  // Release; at once afterwards.
  void Hold() {
    ++holding;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    --holding;
  }
  // Opened for reading and writing, which never blocks: every held open goes
  // on, and the end stays open so that later ones pass.
  void Release() {
    if (writer_ < 0 && made_) writer_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  }

  // Threads held now.
  std::atomic<int> holding{0};

 private:
  std::filesystem::path path_;
  bool made_ = false;
  int writer_ = -1;
};

}  // namespace ordalis::test
