// The head of a photo file, read on demand through a small window, so that a
// reading costs one or two reads whatever the size of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exif/file_identity.h"

namespace ordalis {

class FileHead {
 public:
  // The largest read a reading asks for: the TIFF block of a whole segment.
  static constexpr std::size_t kWindowCapacity = 65536;

  // window: kWindowCapacity bytes that the reads land in, lent by the caller so
  // that readings one after the other reuse them instead of fresh pages.
  FileHead(const std::string& path, char* window);
  ~FileHead();
  FileHead(const FileHead&) = delete;
  FileHead& operator=(const FileHead&) = delete;

  // Only regular files are opened: a FIFO or a device could block or never end.
  bool IsOpen() const { return fd_ >= 0; }
  // The open file, as it stood when opened.
  const FileIdentity& Identity() const { return identity_; }
  // The bytes from offset on, at most length of them (and at most
  // kWindowCapacity): fewer where the file ends. The view stays valid until the next call.
  std::string_view Read(std::int64_t offset, std::size_t length);

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
  FileIdentity identity_;
  // Bytes of the file from windowStart_ on, windowSize_ of them.
  char* window_;
  std::int64_t windowStart_ = 0;
  std::size_t windowSize_ = 0;
  std::size_t nextRead_;  // the least the next read of the file takes
};

}  // namespace ordalis
