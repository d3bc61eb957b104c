// A fresh folder of its own for each test under the system's temporary folder,
// removed with all it holds afterwards, and small file helpers over it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace ordalis::testutil {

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

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      fs::path candidate = fs::temp_directory_path() / ("ordalis-test-" + std::to_string(random()));
      if (fs::create_directory(candidate)) path_ = std::move(candidate);
    }
  }
  ~TempFolder() {
    if (path_.empty()) return;
    // Give write permission back everywhere, so that the cleanup works for
    // users whom read-only entries and folders would stop.
    std::error_code error;
    for (fs::recursive_directory_iterator entry(path_, error), end; !error && entry != end;
         entry.increment(error)) {
      if (!entry->is_symlink()) fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::remove_all(path_, error);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace ordalis::testutil
