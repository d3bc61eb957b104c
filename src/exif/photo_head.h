// The first 64 KiB of a photo file, read in one request and held in memory, so
// that its reading finds them there (from the page cache, only the bytes its
// reading needs); a reading whose Exif segment runs past them opens the file
// again for the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
  // the medium between the head's read and its reading. On a share each
  // request is a round trip: the file's type and size are those the open left
  // in memory, and its identity is asked for only when its reading will need
  // bytes past the head. The bytes' room is kept from photo to photo.
  void Read(const std::string& path);

  const std::string& Path() const { return path_; }
  // Whether the path opened as a regular file.
  bool Opened() const { return opened_; }
  // The file's first bytes: all of them when the file is no longer than kSize,
  // fewer where a read failed or the file shrank before it was read, or where
  // they came from the page cache and the reading needs no more.
  std::string_view Bytes() const { return {bytes_.get(), size_}; }
  // Whether Bytes() is the whole file, as it stood when its head was read.
  bool Whole() const { return opened_ && static_cast<std::int64_t>(size_) == fileSize_; }
  // The file as it stood when its head was read; none where the reading was
  // not expected to need more than the head, or the file could not be asked.
  const std::optional<FileIdentity>& Identity() const { return identity_; }
  // Whether the page cache held every byte the reading needs, so that no read
  // waited on the medium: nothing to gain then by reading ahead.
  bool FromMemory() const { return fromMemory_; }

 private:
  std::string path_;
  bool opened_ = false;
  bool fromMemory_ = false;
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::int64_t fileSize_ = 0;
  std::optional<FileIdentity> identity_;
};

// How many of a file's first bytes its reading reads, as far as head, its
// first bytes, tells: more than head holds where the segment chain or the Exif
// segment runs past it (at least that many then).
std::size_t ReadingNeeds(std::string_view head);
// Whether a reading of a file that is longer than head, its first bytes, may ask
// for bytes past them. True where unsure.
bool ReadingMayPassHead(std::string_view head);

}  // namespace ordalis
