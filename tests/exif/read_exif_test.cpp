// The reading of whole files: the JPEG check, the segment scan, the TIFF header
// and the walk of the IFDs, over forged files.
#include <gtest/gtest.h>

#include <filesystem>

#include "exif/read_exif.h"
#include "support/file_helpers.h"
#include "support/jpeg_builder.h"
#include "support/temp_folder.h"

namespace ordalis {
namespace {

using test::Bytes;
using test::Entry;
using test::ExifJpeg;
using test::ExifSegment;
using test::Jpeg;
using test::Number;
using test::Segment;
using test::Tiff;

constexpr auto kI = ByteOrder::Intel;
constexpr auto kM = ByteOrder::Motorola;

struct Line {
  std::int32_t item;
  std::string text;
  bool operator==(const Line&) const = default;
};
void PrintTo(const Line& line, std::ostream* os) { *os << line.item << " \"" << line.text << "\""; }

std::vector<Line> Lines(const TextList& list) {
  std::vector<Line> lines;
  for (int i = 0; i < list.ListCount(); ++i) lines.push_back({list.ItemData(i), std::string(list.List(i))});
  return lines;
}

struct Reading {
  bool complete;
  std::vector<Line> lines;
};

Reading Read(std::string_view file) {
  TextList list;
  list.AddItem("left over from the photo before");
  const bool complete = ReadExifBytes(file, list, ".");
  return {complete, Lines(list)};
}

std::vector<Line> Report(std::string_view line) { return {{0, std::string(line)}}; }

const std::string kDate = std::string("2009:09:05 12:34:56\0", 20);
const Entry kDateEntry{0x9003, 2, 20, kDate};
const Line kDateLine{0x9003, "Date and time original image was generated = 2009:09:05 12:34:56"};

// IFD0 pointing to the Exif IFD, which holds the date.
std::string DatedTiff(ByteOrder order) {
  return Tiff(order, {{{0x010F, 2, 4, "Cam\0"}, {0x8769, 4, 1, "", {}, 1}}, {kDateEntry}});
}
const std::vector<Line> kDatedLines = {{0x010F, "Manufacturer of image input equipment = Cam"}, kDateLine};

TEST(ReadExif, JpegCheck) {
  const std::string dated = Jpeg(ExifSegment(DatedTiff(kI)));
  EXPECT_EQ(Read("").lines, Report(kNotJpeg));
  EXPECT_EQ(Read(Bytes({0xFF, 0xD8})).lines, Report(kNotJpeg));
  EXPECT_EQ(Read(Bytes({0xFF, 0xD9, 0xFF})).lines, Report(kNotJpeg));
  EXPECT_EQ(Read("GIF89a" + dated).lines, Report(kNotJpeg));
  EXPECT_FALSE(Read("").complete);
  // The four bytes FF D8 FF D9 are a JPEG file without any segment.
  EXPECT_EQ(Read(Bytes({0xFF, 0xD8, 0xFF, 0xD9})).lines, Report(kNoFileInformation));
  EXPECT_EQ(Read(Bytes({0xFF, 0xD8, 0xFF})).lines, Report(kNoFileInformation));
}

// Cameras and phones often store data after the end-of-image marker.
TEST(ReadExif, RegressionDataAfterTheEndOfImageIsStillAPhoto) {
  const Reading reading = Read(Jpeg(ExifSegment(DatedTiff(kI))) + "trailing preview data");
  EXPECT_TRUE(reading.complete);
  EXPECT_EQ(reading.lines, kDatedLines);
}

// JFIF writers put their APP0 segment ahead of the Exif APP1 segment.
TEST(ReadExif, RegressionExifAfterAnotherApplicationSegmentIsFound) {
  EXPECT_EQ(Read(Jpeg(test::JfifSegment() + ExifSegment(DatedTiff(kI)))).lines, kDatedLines);
  EXPECT_EQ(Read(Jpeg(Segment(0xE2, std::string(9000, 'x')) + ExifSegment(DatedTiff(kM)))).lines[2], kDateLine);
}

TEST(ReadExif, SegmentScan) {
  const std::string tiff = DatedTiff(kI);
  // Other segments are stepped over by their lengths, an empty one included.
  EXPECT_EQ(Read(Jpeg(Segment(0xDB, std::string(64, '\x01')) + Segment(0xFE, "") + ExifSegment(tiff))).lines,
            kDatedLines);
  EXPECT_EQ(Read(Jpeg(test::JfifSegment())).lines, Report(kNoExif));
  EXPECT_EQ(Read(Jpeg(Segment(0xDB, std::string(64, '\x01')))).lines, Report(kNoFileInformation));
  // The scan ends at the start of scan: what follows is image data.
  EXPECT_EQ(Read(Bytes({0xFF, 0xD8}) + Segment(0xDA, "xx") + ExifSegment(tiff)).lines, Report(kNoFileInformation));
  // An application segment cut short by the end of the file is met, not read.
  EXPECT_EQ(Read(Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00})).lines, Report(kNoExif));
  EXPECT_EQ(Read(Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10}) + "Exi").lines, Report(kNoExif));
  EXPECT_EQ(Read(Bytes({0xFF, 0xD8, 0xFF, 0xE1})).lines, Report(kNoExif));
}

TEST(ReadExif, TiffHeader) {
  const std::string tiff = DatedTiff(kI);
  EXPECT_EQ(Read(Jpeg(ExifSegment("ii" + tiff.substr(2)))).lines, Report(kUnknownHeader));
  EXPECT_EQ(Read(Jpeg(ExifSegment("Mm" + tiff.substr(2)))).lines, Report(kUnknownHeader));
  EXPECT_EQ(Read(Jpeg(ExifSegment(""))).lines, Report(kUnknownHeader));
  // A segment longer than the file, or shorter than its identifier, holds no block.
  const std::string cut = Bytes({0xFF, 0xD8}) + ExifSegment(tiff);
  EXPECT_EQ(Read(cut.substr(0, cut.size() - 1)).lines, Report(kUnknownHeader));
  EXPECT_EQ(Read(Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x07}) + std::string("Exif\0\0II*\0", 10)).lines,
            Report(kUnknownHeader));

  std::vector<Line> motorola = {{0, std::string(kMotorolaHeader)}};
  motorola.insert(motorola.end(), kDatedLines.begin(), kDatedLines.end());
  const Reading reading = Read(Jpeg(ExifSegment(DatedTiff(kM))));
  EXPECT_TRUE(reading.complete);
  EXPECT_EQ(reading.lines, motorola);
}

TEST(ReadExif, InlineValuesByByteOrder) {
  for (const ByteOrder order : {kI, kM}) {
    const auto lines = Read(ExifJpeg(order, {{{0x0100, 3, 1, Number(order, 6, 2)},
                                              {0x010E, 2, 4, "ab\0\0"},
                                              {0x0112, 3, 1, Number(order, 6, 2)},
                                              {0x0102, 3, 2, Number(order, 8, 2) + Number(order, 9, 2)}}}))
                           .lines;
    std::vector<Line> expected = {{0x0100, "Image width = &H0006"},
                                        {0x010E, "Image title = ab"},
                                        {0x0112, "Orientation of image = 1st Row is right, 1st Col is top"},
                                        // Several values of four bytes are put in order as one unit.
                                        {0x0102, order == kI ? "Number of bits per component = &H00090008"
                                                             : "Number of bits per component = &H00080009"}};
    if (order == kM) expected.insert(expected.begin(), {0, std::string(kMotorolaHeader)});
    EXPECT_EQ(lines, expected) << (order == kI ? "Intel" : "Motorola");
  }
}

TEST(ReadExif, WalksSubIfdsBySlotOrderAndNeverTheThumbnail) {
  const std::vector<test::Ifd> ifds = {
      {{0x8825, 4, 1, "", {}, 2}, {0x0110, 2, 3, "M1\0"}, {0x8769, 4, 1, "", {}, 1}},
      {{0xA005, 4, 1, "", {}, 3}, kDateEntry},
      {{0x0001, 2, 2, "N\0"}, {0x0042, 2, 2, "?\0"}},
      {{0x0001, 2, 4, "R98\0"}, {0x1002, 3, 1, Number(kI, 1, 2)}},
      {{0x0100, 3, 1, Number(kI, 160, 2)}},  // the thumbnail's IFD
  };
  std::string tiff = Tiff(kI, ifds);
  const std::size_t ifd1Link = 8 + 2 + 12 * 3;
  const std::size_t thumbnail = 8 + (2 + 12 * 3 + 4) + (2 + 12 * 2 + 4) * 3;
  tiff.replace(ifd1Link, 4, Number(kI, thumbnail, 4));

  const Reading reading = Read(Jpeg(ExifSegment(tiff)));
  EXPECT_TRUE(reading.complete);
  const std::vector<Line> expected = {
      {0x0110, "Model of image input equipment = M1"}, kDateLine,
      {0x0001, "GPS North or South Latitude = N"},     {0x0042, " = ?"},
      {0x0001, "Interoperability Identification = Conforming to R98 file specification"},
      {0x1002, " = &H0001"}};
  EXPECT_EQ(reading.lines, expected);
}

TEST(ReadExif, AnIfdIsWalkedOncePerReading) {
  // The Exif IFD points back to IFD0 and to itself.
  const Reading reading = Read(ExifJpeg(kI, {{{0x8769, 4, 1, "", {}, 1}, {0x0110, 2, 2, "A\0"}},
                                             {{0x8769, 4, 1, "", {}, 0}, {0xA005, 4, 1, "", {}, 1}, kDateEntry}}));
  EXPECT_TRUE(reading.complete);
  EXPECT_EQ(reading.lines, (std::vector<Line>{{0x0110, "Model of image input equipment = A"}, kDateLine}));
}

TEST(ReadExif, UserCommentsReadToTheEndOfTheBlock) {
  // The count says 10 bytes; the comment runs on to its zero byte all the same.
  const std::string comment = std::string("ASCII\0\0\0Hi", 10);
  std::string tiff = Tiff(kI, {{{0x9286, 7, 10, comment}}});
  tiff += std::string("there\0tail", 10);
  EXPECT_EQ(Read(Jpeg(ExifSegment(tiff))).lines, (std::vector<Line>{{0x9286, "User comments = Hithere"}}));
  // One of four bytes or fewer is read from its entry, and no description can be made of it.
  EXPECT_EQ(Read(ExifJpeg(kI, {{{0x9286, 7, 4, "ABCD"}}})).lines,
            (std::vector<Line>{{0x9286, "User comments = ABCD"}}));
}

TEST(ReadExif, LinesStopAtTheirFirstNul) {
  EXPECT_EQ(Read(ExifJpeg(kM, {{{0x010E, 2, 8, std::string("ab\0cdef\0", 8)}}})).lines,
            (std::vector<Line>{{0, std::string(kMotorolaHeader)}, {0x010E, "Image title = ab"}}));
}

TEST(ReadExif, FailedStepsKeepTheValuesOfTheEntryBefore) {
  const auto lines = Read(ExifJpeg(kI, {{
                                           {0x829A, 5, 1, Number(kI, 1, 4) + Number(kI, 0, 4)},  // zero denominator
                                           {0x010E, 2, 3, "ab\0"},
                                           {0x829D, 5, 1, Number(kI, 1, 4) + Number(kI, 0, 4)},
                                           {0x0100, 3, 3, "", 0xFFFFFFF0},  // a value offset of no signed number
                                           {0x0101, 3, 3, "", 0x7FFFFFF0},  // past the end of the block: no bytes
                                       }}))
                         .lines;
  const std::vector<Line> expected = {{0x829A, "Exposure time = "},
                                      {0x010E, "Image title = ab"},
                                      {0x829D, "F number = ab"},
                                      {0x0100, "Image width = ab"},
                                      {0x0101, "Image height = &H"}};
  EXPECT_EQ(lines, expected);
}

TEST(ReadExif, EntriesPastTheBlockAreStillVisited) {
  // IFD0 counts three entries but holds one; the other two have no bytes at all.
  std::string tiff = Tiff(kM, {{{0x010E, 2, 2, "T\0"}}});
  tiff.replace(8, 2, Number(kM, 3, 2));
  tiff.resize(8 + 2 + 12);
  const std::vector<Line> expected = {{0, std::string(kMotorolaHeader)},
                                      {0x010E, "Image title = T"},
                                      {0, "Unknown = "},
                                      {0, "Unknown = "}};
  EXPECT_EQ(Read(Jpeg(ExifSegment(tiff))).lines, expected);

  // An IFD0 offset past the block gives no entry at all.
  std::string far = Tiff(kI, {{{0x010E, 2, 2, "T\0"}}});
  far.replace(4, 4, Number(kI, 0x10000, 4));
  const Reading reading = Read(Jpeg(ExifSegment(far)));
  EXPECT_TRUE(reading.complete);
  EXPECT_TRUE(reading.lines.empty());
}

TEST(ReadExif, PointersOfNoNumberAreNotFollowed) {
  const Reading reading = Read(ExifJpeg(kI, {{{0x8769, 13, 1, "", {}, 1}, {0x8825, 5, 1, "", {}, 1}}, {kDateEntry}}));
  EXPECT_TRUE(reading.complete);
  EXPECT_TRUE(reading.lines.empty());
}

// A hostile file chains IFDs of 65535 entries each: the walk stops at a bound
// instead of filling memory, and says it did not complete.
TEST(ReadExif, HostileFilesAreBounded) {
  std::string chain = "MM" + Number(kM, 42, 2) + Number(kM, 8, 4);
  for (int i = 0; i < 6; ++i) {
    const std::size_t next = chain.size() + 14;
    chain += Number(kM, 0xFFFF, 2) + Number(kM, 0x8769, 2) + Number(kM, 4, 2) + Number(kM, 1, 4) + Number(kM, next, 4);
  }
  TextList list;
  EXPECT_FALSE(ReadExifBytes(Jpeg(ExifSegment(chain)), list, "."));
  EXPECT_LE(list.TextBytes(), static_cast<std::size_t>(2 * kWorkBudget));

  // One large value repeated by every entry past the block.
  const std::string big(60000, 'A');
  std::string repeat = "II" + Number(kI, 42, 2) + Number(kI, 8 + big.size(), 4) + big;
  repeat += Number(kI, 0xFFFF, 2) + Number(kI, 0x1234, 2) + Number(kI, 7, 2) + Number(kI, big.size(), 4) + Number(kI, 8, 4);
  EXPECT_FALSE(ReadExifBytes(Jpeg(ExifSegment(repeat)), list, "."));
  EXPECT_LE(list.TextBytes(), static_cast<std::size_t>(2 * kWorkBudget));
  EXPECT_GT(list.ListCount(), 10);
}

TEST(ReadExif, ReadsFilesOnDisk) {
  const test::TempFolder temp;
  const std::filesystem::path& folder = temp.path();
  // Markers well past the first read of the head.
  const std::string photo = Jpeg(Segment(0xE2, std::string(20000, 'x')) + ExifSegment(DatedTiff(kI))) + std::string(100000, '\0');
  test::WriteFile(folder / "a.jpg", photo);

  TextList list;
  EXPECT_TRUE(ReadExif((folder / "a.jpg").string(), list, "."));
  EXPECT_EQ(Lines(list), kDatedLines);
  EXPECT_FALSE(ReadExif((folder / "missing.jpg").string(), list, "."));
  EXPECT_EQ(Lines(list), Report(kNotJpeg));
  EXPECT_FALSE(ReadExif(folder.string(), list, "."));
  EXPECT_EQ(Lines(list), Report(kNotJpeg));
}

}  // namespace
}  // namespace ordalis
