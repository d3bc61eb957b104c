// A fresh folder of its own under the system's temporary folder, removed with
// all it holds when it goes. Standard library only: the benchmarks use it too.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace ordalis::test {

namespace fs = std::filesystem;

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

}  // namespace ordalis::test
