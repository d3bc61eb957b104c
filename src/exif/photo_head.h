// The first 64 KiB of a photo file, read in one request and held in memory, with
// the file kept open so that a reading whose Exif segment runs past them reads
// the rest from the same file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ordalis {

class PhotoHead {
 public:
  // A usual photo's markers and whole Exif segment lie within it.
  static constexpr std::size_t kSize = 65536;

  PhotoHead() = default;
  ~PhotoHead() { Close(); }
  PhotoHead(const PhotoHead&) = delete;
  PhotoHead& operator=(const PhotoHead&) = delete;

  // Opens path as the plain reading does (only a regular file, never waiting on
  // a FIFO or a device) and reads its head. Whatever was held before is let go;
  // the bytes' room is kept from photo to photo.
  void Read(const std::string& path);
  // Lets the file go; the head then reads as a file that cannot be opened.
  void Close();

  const std::string& Path() const { return path_; }
  bool IsOpen() const { return fd_ >= 0; }
  // The file's first bytes: all of them when the file is no longer than kSize,
  // fewer where a read failed or the file shrank before it was read.
  std::string_view Bytes() const { return {bytes_.get(), size_}; }
  // The file as it stood when its head was read.
  std::int64_t FileSize() const { return fileSize_; }
  int Descriptor() const { return fd_; }
  // Whether the open file is no longer the one whose head was read: its size or
  // its times moved since, or it can no longer be asked.
  bool ChangedSince() const;

 private:
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::int64_t fileSize_ = 0;
  // The file's modification and change times, to the nanosecond, when its head was read.
  std::int64_t modified_ = 0;
  std::int64_t changed_ = 0;
};

}  // namespace ordalis
