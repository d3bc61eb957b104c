// The folder of photos a benchmark runs over: the one given, else the shared
// sample photos, else photos forged into a fresh temporary folder that goes
// with this object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace ordalis::bench {

// Paths of the *.jpg files under folder (recursively), sorted.
std::vector<std::string> PhotosUnder(const std::string& folder);

class BenchmarkPhotos {
 public:
  // argv[1] when given, else the sample photos, else forged ones.
  BenchmarkPhotos(int argc, char** argv);

  // Never empty, unless no temporary folder could be made for forged photos.
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  std::optional<test::TempFolder> forged_;
  std::vector<std::string> paths_;
};

}  // namespace ordalis::bench
