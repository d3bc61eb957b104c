// The first 64 KiB of a photo file, read in one request and held in memory, so
// that its reading finds them there; a reading whose Exif segment runs past them
// opens the file again for the rest.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "exif/file_identity.h"

namespace ordalis {

class PhotoHead {
 public:
  // A usual photo's markers and whole Exif segment lie within it.
  static constexpr std::size_t kSize = 65536;

  // Opens path as the plain reading does (only a regular file, never waiting on
  // a FIFO or a device), reads its head and closes it: no file stays open on
  // the medium between the head's read and its reading. The bytes' room is kept
  // from photo to photo.
  void Read(const std::string& path);

  const std::string& Path() const { return path_; }
  // Whether the path opened as a regular file.
  bool Opened() const { return opened_; }
  // The file's first bytes: all of them when the file is no longer than kSize,
  // fewer where a read failed or the file shrank before it was read.
  std::string_view Bytes() const { return {bytes_.get(), size_}; }
  // The file as it stood when its head was read.
  const FileIdentity& Identity() const { return identity_; }

 private:
  std::string path_;
  bool opened_ = false;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  FileIdentity identity_;
};

}  // namespace ordalis
