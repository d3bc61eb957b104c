// The public sample photos that tests, benchmarks and fuzz seeds read: their
// folder, declared by the build, and the one list of them. Absent on machines
// without the shared corpus: the list is then empty and the tests skip.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ordalis::test {

inline std::filesystem::path SamplePhotosFolder() { return ORDALIS_SAMPLE_PHOTOS_DIR; }

// One sample photo by its path under the folder, such as "gps/DSCN0010.jpg".
inline std::filesystem::path SamplePhoto(std::string_view name) { return SamplePhotosFolder() / name; }

// Every sample photo, broken ones included, in sorted order; the folder's own
// notes (README files) left out.
inline std::vector<std::filesystem::path> SamplePhotos() {
  namespace fs = std::filesystem;
  std::vector<fs::path> photos;
  std::error_code error;
  for (fs::recursive_directory_iterator it(SamplePhotosFolder(), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code statError;
    if (it->is_regular_file(statError) && !it->path().filename().string().starts_with("README")) {
      photos.push_back(it->path());
    }
  }
  std::sort(photos.begin(), photos.end());
  return photos;
}

// Why a test that needs the sample photos skips.
inline std::string NoSamplePhotos() {
  return "no sample photos in " + SamplePhotosFolder().string() + " (shared corpus absent)";
}

}  // namespace ordalis::test
