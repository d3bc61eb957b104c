// Tag labels, describe marks and value descriptions.
#include <gtest/gtest.h>

#include "exif/describe.h"
#include "exif/tag_names.h"
#include "support/jpeg_builder.h"

namespace ordalis {
namespace {

using test::Bytes;

// A tag is looked up by its raw bytes, high byte first. The rows pin down how a miss differs: the
// Exif dictionary answers "Unknown", also for a tag of one byte or none, while the GPS and Interop
// ones answer an empty label. The same number can stand in more than one dictionary, as 0x0001
// does, so each row names its own.
TEST(TagNames, LabelsAndMarks) {
  struct Case {
    // The dictionaries share this signature, so one loop runs the rows of all three; the mark
    // comes back through the reference.
    std::string_view (*dictionary)(std::string_view, bool&);
    std::string tag;
    std::string_view label;
    bool describe;
  };
  const Case cases[] = {
      {ExifTagName, Bytes({0x01, 0x12}), "Orientation of image", true},
      {ExifTagName, Bytes({0x90, 0x03}), "Date and time original image was generated", false},
      {ExifTagName, Bytes({0x12, 0x34}), "Unknown", false},
      {ExifTagName, Bytes({0x00, 0x01}), "Unknown", false},
      {ExifTagName, Bytes({0xA4, 0x05}), "Focal length in 35 mm film", false},
      {ExifTagName, Bytes({0xA4, 0x20}), "Unique image ID", false},
      {ExifTagName, Bytes({0xA4, 0x0C}), "Subject distance range", true},
      {ExifTagName, Bytes({0x92, 0x09}), "Flash", false},
      {ExifTagName, Bytes({0x92, 0x14}), "Subject area", true},
      {ExifTagName, Bytes({0x92, 0x0B}), "Flash Energy", false},
      {ExifTagName, Bytes({0xA2, 0x0B}), "Flash energy", false},
      {ExifTagName, Bytes({0x00, 0xFE}), "New Subfile Type", false},
      {ExifTagName, Bytes({0x90}), "Unknown", false},  // an entry cut short
      {ExifTagName, "", "Unknown", false},
      {GpsTagName, Bytes({0x00, 0x01}), "GPS North or South Latitude", false},
      {GpsTagName, Bytes({0x00, 0x1E}), "GPS differential correction", false},
      {GpsTagName, Bytes({0x00, 0x1F}), "", false},
      {InteropTagName, Bytes({0x00, 0x01}), "Interoperability Identification", true},
      {InteropTagName, Bytes({0x10, 0x01}), "Related Image Width\\Length", false},
      {InteropTagName, Bytes({0x10, 0x02}), "", false},
  };
  for (const Case& c : cases) {
    bool describe = !c.describe;  // every lookup must set the mark afresh
    EXPECT_EQ(c.dictionary(c.tag, describe), c.label) << ToHex(c.tag);
    EXPECT_EQ(describe, c.describe) << ToHex(c.tag);
  }
}

// Tries all 65,536 two-byte tags in each of the three dictionaries. Only the label of 0x9003 may
// hold the lower-case word "generate", so a new label with that word fails here, whatever its tag.
TEST(TagNames, GenerateNamesOnlyTheDateTaken) {
  int labels = 0;
  for (int key = 0; key <= 0xFFFF; ++key) {
    const std::string tag = Bytes({key >> 8, key & 0xFF});
    bool describe = false;
    for (const auto dictionary : {ExifTagName, GpsTagName, InteropTagName}) {
      const std::string_view label = dictionary(tag, describe);
      if (label.find("generate") != std::string_view::npos) {
        ++labels;
        EXPECT_EQ(key, 0x9003);
        EXPECT_TRUE(label.ends_with("generated"));
      }
    }
  }
  // The checks in the loop run only on a match, so without this count the test would pass if no
  // label matched. It also fails if a second dictionary gives such a label for 0x9003.
  EXPECT_EQ(labels, 1);
}

struct DescribeCase {
  int key;
  std::string value;
  std::optional<std::string> description;  // none: no description can be made
};

// Holds nothing of its own: it ties the one test body below to both tables of rows.
class DescribeTable : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeTable, GivesTheDescription) {
  const DescribeCase& c = GetParam();
  // The key becomes the two-byte tag, so 0x0112 is passed as 01 12. Optionals are compared, so a
  // missing description is not taken for an empty one.
  EXPECT_EQ(DescribeValue(Bytes({c.key >> 8, c.key & 0xFF}), c.value, "."), c.description);
}

// A description like the others, expected where no row fits the value or the tag. It is not the
// same as std::nullopt, which the 0x9286 rows expect for a value that is cut short.
const std::string kNoRule = "Undefined/Unknown";

std::string Text(std::initializer_list<int> bytes) { return Bytes(bytes); }

// Callers build parts that hold zero bytes with an explicit length, since a plain literal would
// end at its first zero.
std::string Comment(std::string_view head, std::string_view rest) { return std::string(head) + std::string(rest); }

// Test names: the tag, the readable part of the value and the row's place, so
// that a name says what it checks and stays the same from build to build.
std::string DescribeCaseName(const testing::TestParamInfo<DescribeCase>& info) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name = "tag";
  // Four digits from the highest down: 0x0112 shifted by 12, 8, 4 and 0 gives 0112.
  for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(info.param.key >> shift) & 0xF];
  name += '_';
  for (const char c : info.param.value.substr(0, 16)) {
    // GoogleTest allows only ASCII letters, digits and underscores in these names, so &H0006
    // leaves H0006 and a value of control bytes leaves nothing.
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) name += c;
  }
  // The place keeps names unique, as GoogleTest requires: 1E999 and 1E-999 under 0x9208 both
  // shorten to 1E999.
  return name + "_" + std::to_string(info.index);
}

// Hexadecimal and decimal texts must meet the same row: &H00020001 is 131073. The exact rows would
// fail with a double, which rounds 6.00000000000000000001 to 6 and 1E-999 to 0, and both of those
// have a row.
INSTANTIATE_TEST_SUITE_P(
    Numbers, DescribeTable,
    testing::Values(DescribeCase{0x0112, "&H0006", "1st Row is right, 1st Col is top"},
                    DescribeCase{0x0112, "&H0009", kNoRule}, DescribeCase{0x0103, "&H0001", "Uncompressed"},
                    DescribeCase{0x0103, "&H0006", "JPEG compression (thumbnails only)"},
                    DescribeCase{0x0103, "&H0000", kNoRule}, DescribeCase{0x011C, "&H0002", "Planar format"},
                    DescribeCase{0xA217, "&H0006", kNoRule}, DescribeCase{0xA217, "&H0008", "Color sequential linear sensor"},
                    DescribeCase{0xA001, "&HFFFF", "Uncalibrated"}, DescribeCase{0x9208, "&H0000", "Unknown"},
                    DescribeCase{0x9208, "&H0010", kNoRule}, DescribeCase{0x9208, "&H00FF", kNoRule},
                    DescribeCase{0x9208, "&H000C", "Daylight fluorescent (D 5700 \xE2\x80\x93 7100K)"},
                    DescribeCase{0x0212, "&H00020001", "YCbCr4:2:2"}, DescribeCase{0x0212, "&H00020002", "YCbCr4:2:0"},
                    DescribeCase{0x0212, "&H00010002", kNoRule}, DescribeCase{0xA40C, "&H0000", kNoRule},
                    DescribeCase{0xA40A, "&H0002", "Hard"}, DescribeCase{0xA408, "&H0002", "Hard"},
                    DescribeCase{0xA402, "&H", "Auto exposure"},
                    // Decimal texts read as numbers, from their start; no number reads as 0.
                    DescribeCase{0x0112, "  6", "1st Row is right, 1st Col is top"},
                    DescribeCase{0x0112, "6.0", "1st Row is right, 1st Col is top"},
                    DescribeCase{0x0112, "0.6E+1", "1st Row is right, 1st Col is top"},
                    DescribeCase{0x0112, "6.5", kNoRule}, DescribeCase{0xA401, "abc", "Normal process"},
                    // Compared exactly, however many digits a text holds.
                    DescribeCase{0x0112, "6.00000000000000000001", kNoRule},
                    DescribeCase{0x9208, "1E999", kNoRule}, DescribeCase{0x9208, "1E-999", kNoRule},
                    DescribeCase{0x9208, "-0", "Unknown"}, DescribeCase{0x9208, "0.000E5", "Unknown"},
                    DescribeCase{0x9208, "-1", kNoRule}, DescribeCase{0x0212, "131073", "YCbCr4:2:2"},
                    // More than eight hexadecimal digits: no row, whatever the digits.
                    DescribeCase{0x0112, "&H0000000006", kNoRule},
                    DescribeCase{0x9214, "&H0002", kNoRule}, DescribeCase{0x9209, "&H0001", kNoRule}),
    DescribeCaseName);

// For 0x927C the first 418 bytes are skipped and at most 54 of the rest are shown: 82 give 54, 12
// give 12, none gives kNoRule. For 0x9286 the eight-byte head is skipped and one closing zero
// dropped, so two zeros leave one; without that zero, or with less than a head, there is no
// description.
INSTANTIATE_TEST_SUITE_P(
    BytesAndTexts, DescribeTable,
    testing::Values(DescribeCase{0x9101, Text({1, 2, 3, 0}), "Y Cb Cr "}, DescribeCase{0x9101, Text({4, 5, 6, 0}), "R G B "},
                    DescribeCase{0x9101, Text({3, 2, 1, 0}), "Y Cb Cr "}, DescribeCase{0x9101, Text({0, 0, 0, 0}), kNoRule},
                    DescribeCase{0xA300, Text({3}), "DSC"}, DescribeCase{0xA300, Text({2}), kNoRule},
                    DescribeCase{0xA301, Text({1}), "A directly photographed image"},
                    DescribeCase{0x0001, std::string("R98\0", 4), "Conforming to R98 file specification"},
                    DescribeCase{0x0001, " R98 ", "Conforming to R98 file specification"},
                    DescribeCase{0x0001, "THM", "The file conforming to DCF thumbnail file"},
                    DescribeCase{0x0001, "r98", kNoRule}, DescribeCase{0xA302, "", "Sorry skipping this :("},
                    DescribeCase{0xA302, "&H0102", "Sorry skipping this :("},
                    DescribeCase{0x927C, std::string(418, 'a') + std::string(82, 'b'), std::string(54, 'b')},
                    DescribeCase{0x927C, std::string(418, 'a') + std::string(12, 'b'), std::string(12, 'b')},
                    DescribeCase{0x927C, std::string(418, 'a'), kNoRule},
                    DescribeCase{0x9286, Comment(std::string("ASCII\0\0\0", 8), std::string("Hello\0", 6)), "Hello"},
                    DescribeCase{0x9286, Comment(std::string("ASCII\0\0\0", 8), std::string("\0\0", 2)), std::string(1, '\0')},
                    DescribeCase{0x9286, Comment(std::string("ASCII\0\0\0", 8), "Hello"), std::nullopt},
                    DescribeCase{0x9286, "short", std::nullopt}),
    DescribeCaseName);

TEST(Describe, ReadsDecimalTextsWithTheUsersSeparator) {
  EXPECT_EQ(DescribeValue(Bytes({0x01, 0x12}), "6,0", ","), "1st Row is right, 1st Col is top");
  // Reading that stopped at the comma would give 6 and find a row, so this shows that the fraction
  // counts.
  EXPECT_EQ(DescribeValue(Bytes({0x01, 0x12}), "6,5", ","), kNoRule);
}

}  // namespace
}  // namespace ordalis
