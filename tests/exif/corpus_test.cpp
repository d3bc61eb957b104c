// Every sample photo, broken ones included, is read to a clear outcome, the
// same from disk as from memory, and its date taken reads as a date.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "exif/read_exif.h"
#include "support/sample_photos.h"

namespace ordalis {
namespace {

namespace fs = std::filesystem;

// "yyyy:mm:dd hh:mm:ss", digits where the form has them.
bool ReadsAsADate(std::string_view text) {
  constexpr std::string_view kForm = "dddd:dd:dd dd:dd:dd";
  if (text.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kForm[i] == 'd' ? !digit : text[i] != kForm[i]) return false;
  }
  return true;
}

TEST(Corpus, EverySamplePhotoIsHandled) {
  const auto photos = test::SamplePhotos();
  if (photos.empty()) GTEST_SKIP() << test::NoSamplePhotos();

  const std::string dateLabel = "Date and time original image was generated = ";
  int dated = 0;
  for (const fs::path& photo : photos) {
    SCOPED_TRACE(photo.string());
    TextList fromDisk;
    const bool complete = ReadExif(photo.string(), fromDisk, ".");
    ASSERT_GT(fromDisk.ListCount(), 0);

    std::ifstream in(photo, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TextList fromMemory;
    EXPECT_EQ(ReadExifBytes(bytes, fromMemory, "."), complete);
    ASSERT_EQ(fromMemory.ListCount(), fromDisk.ListCount());
    for (int i = 0; i < fromDisk.ListCount(); ++i) {
      EXPECT_EQ(fromMemory.List(i), fromDisk.List(i));
      EXPECT_EQ(fromMemory.ItemData(i), fromDisk.ItemData(i));
    }

    for (int i = 0; i < fromDisk.ListCount(); ++i) {
      if (fromDisk.ItemData(i) != 0x9003) continue;
      const std::string_view line = fromDisk.List(i);
      ASSERT_TRUE(line.starts_with(dateLabel)) << line;
      EXPECT_TRUE(ReadsAsADate(line.substr(dateLabel.size()))) << line;
      ++dated;
      break;
    }
  }
  EXPECT_GT(dated, photos.size() / 2) << "most sample photos carry their date taken";
}

}  // namespace
}  // namespace ordalis
