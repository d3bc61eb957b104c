/*
 * Gathers the photo paths a benchmark reads, trying three sources in turn and moving on only while
 * the list is still empty. The constructor drives it: it searches the folder named on the command
 * line, then takes the shared samples, and last writes synthetic JPEGs into a temporary folder
 * that it owns.
 */
#include "photo_folder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/jpeg_builder.h"
#include "support/sample_photos.h"

namespace fs = std::filesystem;

namespace ordalis::bench {

std::vector<std::string> PhotosUnder(const std::string& folder) {
  std::vector<std::string> photos;
  std::error_code error;
  // A folder that can't be opened gives an empty list, and an error midway ends the walk but keeps
  // the paths found so far.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string extension = it->path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
    if (it->is_regular_file() && extension == ".jpg") photos.push_back(it->path().string());
  }
  // Directory order is unspecified, so sorting keeps the order the same from run to run.
  std::sort(photos.begin(), photos.end());
  return photos;
}

namespace {
std::vector<std::string> ForgePhotos(const fs::path& folder) {
  using namespace ordalis::test;
  const auto order = ByteOrder::Intel;
  std::vector<std::string> photos;
  for (int i = 0; i < 200; ++i) {
    // Days run from 01 to 28, valid in any month: i = 8 gives "09", i = 9 gives "10", and i = 28
    // starts again at "01".
    const std::string date = "2009:09:" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + " 12:00:00";
    std::vector<Ifd> ifds = {{{0x010F, 2, 6, "Maker\0"}, {0x0110, 2, 6, "Model\0"}, {0x0112, 3, 1, Number(order, 1, 2)},
                              {0x011A, 5, 1, Number(order, 72, 4) + Number(order, 1, 4)}, {0x8769, 4, 1, "", {}, 1}},
                             {{0x829A, 5, 1, Number(order, 1, 4) + Number(order, 60, 4)},
                              {0x9003, 2, 20, date + std::string(1, '\0')}, {0x9207, 3, 1, Number(order, 5, 2)},
                              {0x927C, 7, 4000, std::string(4000, 'n')}}};
    const std::string path = (folder / ("photo" + std::to_string(i) + ".jpg")).string();
    // The temporary stream closes at the end of this statement, so the file is flushed before its
    // path is listed.
    std::ofstream(path, std::ios::binary) << Jpeg(ExifSegment(Tiff(order, ifds)) + std::string(300000, '\x42'));
    photos.push_back(path);
  }
  return photos;
}
}  // namespace

BenchmarkPhotos::BenchmarkPhotos(int argc, char** argv) {
  if (argc > 1) paths_ = PhotosUnder(argv[1]);
  if (paths_.empty()) {
    for (const fs::path& photo : test::SamplePhotos()) paths_.push_back(photo.string());
  }
  if (paths_.empty()) {
    // Held as a member because the paths are usable only while the folder exists.
    forged_.emplace();
    if (forged_->path().empty()) {
      std::fputs("no sample photos found, and no temporary folder to forge photos in\n", stderr);
      return;
    }
    std::fprintf(stderr, "no sample photos found: forging 200 photos in %s\n", forged_->path().c_str());
    paths_ = ForgePhotos(forged_->path());
  }
}

}  // namespace ordalis::bench
