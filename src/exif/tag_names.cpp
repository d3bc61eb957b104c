/*
 * Turns the two bytes of a directory entry's tag into a label by binary search over constant
 * tables sorted by key. Three tables stand apart because one number can mean different things in
 * different directories: 0x0001 is a latitude reference among the GPS rows and an identification
 * among the Interoperability ones. From each table an array of bare keys is built at compile time;
 * the search runs over the keys, and the index it finds selects the row. The public functions only
 * choose the table and the fallback text, and Lookup does the rest. Nothing here changes at run
 * time, so calls need no order.
 */
#include "exif/tag_names.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "exif/bytes.h"

namespace ordalis {
namespace {

// One tag of a dictionary. The labels are views of string literals, which live as long as the
// program, so a label handed out by a lookup never dangles.
struct TagRow {
  std::uint16_t key;
  std::string_view label;
  // False unless the row says otherwise, so a row written with two values keeps its value as it
  // was read.
  bool describe = false;
};

// Compares each key with the one before it. Equality fails too, so a tag entered twice is caught
// as well as one out of place; a table of one row passes, since the loop starts at the second.
template <std::size_t N>
constexpr bool StrictlyAscending(const std::array<TagRow, N>& rows) {
  for (std::size_t i = 1; i < N; ++i) {
    if (rows[i - 1].key >= rows[i].key) return false;
  }
  return true;
}

constexpr bool kMark = true;

// The row count is part of the type and must change with the rows. One row too many does not
// compile; one too few leaves a last row with key 0, which breaks the ascending order and is
// stopped by the static_assert below.
constexpr std::array<TagRow, 120> kExifTags{{
    {0x00FE, "New Subfile Type"},
    {0x00FF, "SubfileType"},
    {0x0100, "Image width"},
    {0x0101, "Image height"},
    {0x0102, "Number of bits per component"},
    {0x0103, "Compression scheme", kMark},
    {0x0106, "Pixel composition", kMark},
    {0x010E, "Image title"},
    {0x010F, "Manufacturer of image input equipment"},
    {0x0110, "Model of image input equipment"},
    {0x0111, "Strip Offsets"},
    {0x0112, "Orientation of image", kMark},
    {0x0115, "Samples Per Pixel"},
    {0x0116, "Number of rows per strip"},
    {0x0117, "Bytes per compressed strip"},
    {0x011A, "Image resolution in width"},
    {0x011B, "Image resolution in height"},
    {0x011C, "Image data arrangement, Planar Configuration", kMark},
    {0x0128, "Unit of X and Y resolution", kMark},
    {0x012D, "Transfer function"},
    {0x0131, "Software used"},
    {0x0132, "File change date and time"},
    {0x013B, "Person who created the image"},
    {0x013D, "Predictor"},
    {0x013E, "White point chromaticity"},
    {0x013F, "Chromaticities of primaries"},
    {0x0142, "Tile Width"},
    {0x0143, "Tile Length"},
    {0x0144, "Tile Offsets"},
    {0x0145, "Tile Byte Counts"},
    {0x014A, "Sub IFDs"},
    {0x015B, "JPEG Tables"},
    {0x0200, "Special Mode"},
    {0x0201, "Offset to JPEG SOI"},
    {0x0202, "Bytes of JPEG data"},
    {0x0204, "Digi Zoom"},
    {0x0207, "Software Release"},
    {0x0208, "Pict Info"},
    {0x0209, "Camera ID"},
    {0x0211, "Color space transformation matrix coefficients"},
    {0x0212, "Subsampling ratio of Y to C", kMark},
    {0x0213, "Y and C positioning", kMark},
    {0x0214, "Pair of black and white reference values"},
    {0x0F00, "Data Dump"},
    {0x828D, "CFA Repeat Pattern Dim"},
    {0x828E, "CFA Pattern"},
    {0x828F, "Battery Level"},
    {0x8298, "Person who created the image Copyright holder"},
    {0x829A, "Exposure time"},
    {0x829D, "F number"},
    {0x83BB, "IPTC/NAA"},
    {0x8769, "Exif IFD"},
    {0x8773, "InterColorProfile"},
    {0x8822, "Exposure program", kMark},
    {0x8824, "Spectral sensitivity"},
    {0x8825, "GPS IFD"},
    {0x8827, "ISO speed rating"},
    {0x8828, "Optoelectric conversion factor"},
    {0x8829, "Interlace"},
    {0x882A, "Time Zone Offset"},
    {0x882B, "Self Timer Mode"},
    {0x9000, "Exif Version"},
    {0x9003, "Date and time original image was generated"},
    {0x9004, "Date and time image was made digital data"},
    {0x9101, "Component Configuration", kMark},
    {0x9102, "Image compression mode"},
    {0x9201, "Shutter Speed"},
    {0x9202, "Aperture Value"},
    {0x9203, "Brightness Value"},
    {0x9204, "Exposure Bias Value"},
    {0x9205, "Maximum lens aperture"},
    {0x9206, "Subject distance"},
    {0x9207, "Metering mode", kMark},
    {0x9208, "Light source", kMark},
    // Flash is not described: no table of its values exists, and "Undefined/Unknown"
    // in place of every flash value would only hide what the photo says.
    {0x9209, "Flash"},
    {0x920A, "Lens focal length"},
    {0x920B, "Flash Energy"},
    {0x920C, "Spatial Frequency Response"},
    {0x920D, "Noise"},
    {0x9211, "Image Number"},
    {0x9212, "Security Classification"},
    {0x9213, "Image History"},
    {0x9214, "Subject area", kMark},
    {0x9215, "Exposure Index"},
    {0x9216, "TIFF/EP Standard ID"},
    {0x927C, "Manufacturer notes", kMark},
    {0x9286, "User comments", kMark},
    {0x9290, "DateTime subseconds"},
    {0x9291, "DateTimeOriginal subseconds"},
    {0x9292, "DateTimeDigitized subseconds"},
    {0xA000, "Supported Flashpix version"},
    {0xA001, "Color space information", kMark},
    {0xA002, "Exif Image Width"},
    {0xA003, "Exif Image Height"},
    {0xA004, "Related audio file"},
    {0xA005, "Interoperability IFD"},
    {0xA20B, "Flash energy"},
    {0xA20C, "Spatial frequency response"},
    {0xA20E, "Focal plane X resolution"},
    {0xA20F, "Focal plane Y resolution"},
    {0xA210, "Focal plane resolution unit"},
    {0xA214, "Subject location"},
    {0xA215, "Exposure index"},
    {0xA217, "Sensing method", kMark},
    {0xA300, "File source", kMark},
    {0xA301, "Scene type", kMark},
    {0xA302, "CFA pattern", kMark},
    {0xA401, "Custom image processing", kMark},
    {0xA402, "Exposure mode", kMark},
    {0xA403, "White balance", kMark},
    {0xA404, "Digital zoom ratio"},
    {0xA405, "Focal length in 35 mm film"},
    {0xA406, "Scene capture type", kMark},
    {0xA407, "Gain control", kMark},
    {0xA408, "Contrast", kMark},
    {0xA409, "Saturation", kMark},
    {0xA40A, "Sharpness", kMark},
    {0xA40B, "Device settings description"},
    {0xA40C, "Subject distance range", kMark},
    {0xA420, "Unique image ID"},
}};

// Keys run from 0x0000 to 0x001E without a gap. Key 0 is a real tag here, so it cannot serve as a
// sign for "no tag". No row is marked, so a GPS value is never flagged for description.
constexpr std::array<TagRow, 31> kGpsTags{{
    {0x0000, "GPS tag version"},
    {0x0001, "GPS North or South Latitude"},
    {0x0002, "GPS Latitude"},
    {0x0003, "GPS East or West Longitude"},
    {0x0004, "GPS Longitude"},
    {0x0005, "GPS Altitude Reference"},
    {0x0006, "GPS Altitude"},
    {0x0007, "GPS time (atomic clock)"},
    {0x0008, "GPS satellites used for measurement"},
    {0x0009, "GPS receiver status"},
    {0x000A, "GPS measurement mode"},
    {0x000B, "GPS Measurement precision"},
    {0x000C, "GPS Speed unit"},
    {0x000D, "GPS Speed of GPS receiver"},
    {0x000E, "GPS Reference for direction of movement"},
    {0x000F, "GPS Direction of movement"},
    {0x0010, "GPS Reference for direction of image"},
    {0x0011, "GPS Direction of image"},
    {0x0012, "GPS Geodetic survey data used"},
    {0x0013, "GPS Reference for latitude of destination"},
    {0x0014, "GPS Latitude of destination"},
    {0x0015, "GPS Reference for longitude of destination"},
    {0x0016, "GPS Longitude of destination"},
    {0x0017, "GPS Reference for bearing of destination"},
    {0x0018, "GPS Bearing of destination"},
    {0x0019, "GPS Reference for distance to destination"},
    {0x001A, "GPS Distance to destination"},
    {0x001B, "GPS Name of GPS processing method"},
    {0x001C, "GPS Name of GPS area"},
    {0x001D, "GPS date"},
    {0x001E, "GPS differential correction"},
}};

constexpr std::array<TagRow, 4> kInteropTags{{
    {0x0001, "Interoperability Identification", kMark},
    {0x0002, "Interoperability Version"},
    {0x1000, "Related Image File Format"},
    {0x1001, "Related Image Width\\Length"},
}};

// Checked while compiling because std::lower_bound gives no sign of unsorted keys: it would simply
// miss some tags, and they would come back as unknown.
static_assert(StrictlyAscending(kExifTags) && StrictlyAscending(kGpsTags) && StrictlyAscending(kInteropTags),
              "lookups rely on keys in strictly ascending order");

// The keys alone, in their own array, so that the search for a tag reads a few
// cache lines rather than the whole table of rows.
template <std::size_t N>
constexpr std::array<std::uint16_t, N> KeysOf(const std::array<TagRow, N>& rows) {
  std::array<std::uint16_t, N> keys{};
  // Key i must come from row i: Lookup uses a position in this array as an index into the rows.
  for (std::size_t i = 0; i < N; ++i) keys[i] = rows[i].key;
  return keys;
}
constexpr auto kExifKeys = KeysOf(kExifTags);
constexpr auto kGpsKeys = KeysOf(kGpsTags);
constexpr auto kInteropKeys = KeysOf(kInteropTags);

// Searches keys, then reads the single row at the same index. Both arrays must come from the same
// table; the shared N only guarantees equal lengths.
template <std::size_t N>
std::string_view Lookup(const std::array<TagRow, N>& rows, const std::array<std::uint16_t, N>& keys,
                        std::string_view tagBytes, bool& describe, std::string_view fallback) {
  // Cleared before the first return, so that a flag left by the previous entry does not survive a
  // tag that is not found.
  describe = false;
  const auto key = TagKey(tagBytes);
  // Bytes that give no key end like a tag missing from the table; the caller cannot tell the two
  // apart.
  if (!key) return fallback;
  const auto found = std::lower_bound(keys.begin(), keys.end(), *key);
  // lower_bound gives the first key not below the one sought, so a hit must still be checked for
  // equality. Among the Interoperability keys, 0x0003 lands on 0x1000 and is refused, while 0x1002
  // lands on the end, which must be tested first because it cannot be read.
  if (found == keys.end() || *found != *key) return fallback;
  const TagRow& row = rows[static_cast<std::size_t>(found - keys.begin())];
  describe = row.describe;
  return row.label;
}

}  // namespace

// For example, the bytes 01 12 give key 0x0112, hence "Orientation of image" with describe set to
// true.
std::string_view ExifTagName(std::string_view tagBytes, bool& describe) {
  return Lookup(kExifTags, kExifKeys, tagBytes, describe, "Unknown");
}

std::string_view GpsTagName(std::string_view tagBytes, bool& describe) {
  return Lookup(kGpsTags, kGpsKeys, tagBytes, describe, "");
}

std::string_view InteropTagName(std::string_view tagBytes, bool& describe) {
  return Lookup(kInteropTags, kInteropKeys, tagBytes, describe, "");
}

}  // namespace ordalis
