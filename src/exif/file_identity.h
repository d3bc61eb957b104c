// Which file an open file is, and as it stood: so that bytes read from it at two
// times are put together only when nothing moved in between.
#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace ordalis {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  // Modification and change times, to the nanosecond.
  std::int64_t modified = 0;
  std::int64_t changed = 0;

  static FileIdentity Of(const struct stat& info) {
    const auto nanoseconds = [](const struct timespec& t) {
      return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                        static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
  }
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace ordalis
