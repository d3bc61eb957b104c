// The folder of photos a benchmark runs over: the one given, else the shared
// sample photos, else photos forged into a temporary folder.
#pragma once

#include <string>
#include <vector>

namespace ordalis::bench {

// Paths of the *.jpg files under folder (recursively), sorted.
std::vector<std::string> PhotosUnder(const std::string& folder);

// argv[1] when given, else the sample photos, else forged ones; never empty.
std::vector<std::string> BenchmarkPhotos(int argc, char** argv);

}  // namespace ordalis::bench
