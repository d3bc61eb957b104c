// The photo date of real camera files, read by ReadExif and cut as the sort run
// does: pins that the reader's date line and the cut agree on both byte orders.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "exif/read_exif.h"
#include "exif/text_list.h"
#include "selection/photo_date.h"
#include "support/sample_photos.h"

namespace ordalis {
namespace {

TEST(CorpusDateTest, CameraFilesGiveTheDateTheyWereTaken) {
  if (test::SamplePhotos().empty()) GTEST_SKIP() << test::NoSamplePhotos();
  const struct {
    std::string_view file;
    std::string_view year, month, day;
  } cases[] = {
      {"Canon_40D.jpg", "2008", "mai", "30"},                    // Intel
      {"Kodak_CX7530.jpg", "2005", "aout", "13"},                // Intel, date stored without its NUL
      {"Fujifilm_FinePix_E500.jpg", "2006", "aout", "17"},       // Motorola
      {"exif-org/kodak-dc240.jpg", "1999", "mai", "25"},         // Motorola
      {"exif-org/sanyo-vpcg250.jpg", "1998", "janvier", "01"},
      {"Canon_40D_photoshop_import.jpg", "", "", ""},            // no date taken
  };
  TextList metadata;
  for (const auto& c : cases) {
    ReadExif(test::SamplePhoto(c.file).string(), metadata, ".");
    const PhotoDate date = CutPhotoDate(metadata);
    EXPECT_EQ(date.year, c.year) << c.file;
    EXPECT_EQ(date.month, c.month) << c.file;
    EXPECT_EQ(date.day, c.day) << c.file;
  }

  ReadExif(test::SamplePhoto("Canon_40D.jpg").string(), metadata, ".");
  EXPECT_TRUE(DateAgrees(CutPhotoDate(metadata), DateCriteria{true, true, true, "30", "mai", "2008"}));
}

}  // namespace
}  // namespace ordalis
