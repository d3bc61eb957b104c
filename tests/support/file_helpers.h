// Small file helpers for the tests, over their temporary folders: a file that
// cannot be written fails the test at once.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace ordalis::test {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every name in a folder, hidden ones included.
inline std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error)) {
    names.insert(entry->path().filename().string());
  }
  return names;
}

// The path an open file was opened by, as the system knows it now.
inline fs::path PathOf(int fd) {
  std::error_code error;
  return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
}

inline void MakeReadOnly(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// True when a folder without write permission really refuses a new file; false
// when the tests run with privileges, such as root, that pass over permissions.
inline bool PermissionsBind(const fs::path& scratch) {
  fs::create_directory(scratch);
  fs::permissions(scratch, fs::perms::owner_all);
  fs::permissions(scratch, fs::perms::owner_read | fs::perms::owner_exec);
  const bool refused = !std::ofstream(scratch / "probe").is_open();
  fs::permissions(scratch, fs::perms::owner_all);
  fs::remove_all(scratch);
  return refused;
}

}  // namespace ordalis::test
