/*
 * Chooses a readable description for a value text by its tag. DescribeValue turns the tag bytes
 * into a key and applies either a rule written for that tag or the number table, where RowsOf
 * finds the key's rows, WholeValueNumber reads the number and NumberDescription matches the two.
 * Helpers report "no description" as an empty string, which DescribeValue replaces by the fallback
 * at its end. Only the user comment rule can make the whole call return none.
 */
#include "exif/describe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "exif/bytes.h"
#include "exif/digits.h"

namespace ordalis {
namespace {

constexpr std::string_view kUndefined = "Undefined/Unknown";

// The description views a string literal, so a row owns nothing and stays valid for the whole run.
struct NumberRow {
  std::uint16_t key;
  std::uint32_t number;
  std::string_view description;
};

// Rows of one key stand together; the first equal number gives the description.
constexpr auto kNumberRows = std::to_array<NumberRow>({
    {0x0103, 1, "Uncompressed"},
    {0x0103, 6, "JPEG compression (thumbnails only)"},
    {0x0106, 2, "RGB"},
    {0x0106, 6, "YCbCr"},
    {0x0112, 1, "1st Row is top, 1st Col is left"},
    {0x0112, 2, "1st Row is top, 1st Col is right"},
    {0x0112, 3, "1st Row is bottom, 1st Col is right"},
    {0x0112, 4, "1st Row is bottom, 1st Col is left"},
    {0x0112, 5, "1st Row is left, 1st Col is top"},
    {0x0112, 6, "1st Row is right, 1st Col is top"},
    {0x0112, 7, "1st Row is right, 1st Col is bottom"},
    {0x0112, 8, "1st Row is left, 1st Col is bottom"},
    {0x011C, 1, "Chunky format"},
    {0x011C, 2, "Planar format"},
    {0x0128, 2, "Inches"},
    {0x0128, 3, "Centimeters"},
    {0x0212, 131073, "YCbCr4:2:2"},
    {0x0212, 131074, "YCbCr4:2:0"},
    {0x0213, 1, "Centered"},
    {0x0213, 2, "Co-sited"},
    {0x8822, 1, "Manual"},
    {0x8822, 2, "Normal program"},
    {0x8822, 3, "Aperture priority"},
    {0x8822, 4, "Shutter priority"},
    {0x8822, 5, "Creative program (biased toward depth of field)"},
    {0x8822, 6, "Action program (biased toward fast shutter speed)"},
    {0x8822, 7, "Portrait mode (for closeup photos with the background out of focus)"},
    {0x8822, 8, "Landscape mode (for landscape photos with the background in focus)"},
    {0x9207, 1, "Average"},
    {0x9207, 2, "Center Weighted Average"},
    {0x9207, 3, "Spot"},
    {0x9207, 4, "MultiSpot"},
    {0x9207, 5, "Pattern"},
    {0x9207, 6, "Partial"},
    {0x9208, 0, "Unknown"},
    {0x9208, 1, "Daylight"},
    {0x9208, 2, "Fluorescent"},
    {0x9208, 3, "Tungsten"},
    {0x9208, 4, "Flash"},
    {0x9208, 9, "Fine weather"},
    {0x9208, 10, "Cloudy weather"},
    {0x9208, 11, "Shade"},
    {0x9208, 12, "Daylight fluorescent (D 5700 \xE2\x80\x93 7100K)"},
    {0x9208, 13, "Day white fluorescent (N 4600 \xE2\x80\x93 5400K)"},
    {0x9208, 14, "Cool white fluorescent (W 3900 \xE2\x80\x93 4500K)"},
    {0x9208, 15, "White fluorescent (WW 3200 \xE2\x80\x93 3700K)"},
    {0x9208, 17, "Standard light A"},
    {0x9208, 18, "Standard light B"},
    {0x9208, 19, "Standard light C"},
    {0x9208, 20, "D55"},
    {0x9208, 21, "D65"},
    {0x9208, 22, "D75"},
    {0x9208, 23, "D50"},
    {0x9208, 24, "ISO studio tungsten"},
    {0xA001, 1, "sRGB"},
    {0xA001, 65535, "Uncalibrated"},
    {0xA217, 1, "Not defined"},
    {0xA217, 2, "One-chip color area sensor"},
    {0xA217, 3, "Two-chip color area sensor"},
    {0xA217, 4, "Three-chip color area sensor"},
    {0xA217, 5, "Color sequential area sensor"},
    {0xA217, 7, "Trilinear sensor"},
    {0xA217, 8, "Color sequential linear sensor"},
    {0xA401, 0, "Normal process"},
    {0xA401, 1, "Custom process"},
    {0xA402, 0, "Auto exposure"},
    {0xA402, 1, "Manual exposure"},
    {0xA402, 2, "Auto bracket"},
    {0xA403, 0, "Auto white balance"},
    {0xA403, 1, "Manual white balance"},
    {0xA406, 0, "Standard"},
    {0xA406, 1, "Landscape"},
    {0xA406, 2, "Portrait"},
    {0xA406, 3, "Night scene"},
    {0xA407, 0, "None"},
    {0xA407, 1, "Low gain up"},
    {0xA407, 2, "High gain up"},
    {0xA407, 3, "Low gain down"},
    {0xA407, 4, "High gain down"},
    {0xA408, 0, "Normal"},
    {0xA408, 1, "Soft"},
    {0xA408, 2, "Hard"},
    {0xA409, 0, "Normal"},
    {0xA409, 1, "Low saturation"},
    {0xA409, 2, "High saturation"},
    {0xA40A, 0, "Normal"},
    {0xA40A, 1, "Soft"},
    {0xA40A, 2, "Hard"},
    {0xA40C, 1, "Macro"},
    {0xA40C, 2, "Close View"},
    {0xA40C, 3, "Distant view"},
});

// RowsOf searches by halving and then walks forward, so a row added out of key order could be
// missed. Equal neighbours are allowed, since one key has several rows. The check runs at compile
// time.
constexpr bool KeysGrouped() {
  for (std::size_t i = 1; i < kNumberRows.size(); ++i) {
    if (kNumberRows[i - 1].key > kNumberRows[i].key) return false;
  }
  return true;
}
static_assert(KeysGrouped(), "the rows of one key must stand together, keys ascending");

// The rows of a key, empty for a key without a numeric rule.
std::span<const NumberRow> RowsOf(std::uint16_t key) {
  // Finds the first row whose key is not below the wanted one. For an absent key that is a row of
  // a larger key or the end, so the walk below stops at once and the span is empty.
  const auto first = std::lower_bound(kNumberRows.begin(), kNumberRows.end(), key,
                                      [](const NumberRow& row, std::uint16_t k) { return row.key < k; });
  auto last = first;
  while (last != kNumberRows.end() && last->key == key) ++last;
  return {first, last};
}

// The decimal digits of text from `from` on, as far as they go.
std::string_view DigitsAt(std::string_view text, std::size_t from) {
  // `from` may equal the size of text, which gives an empty view, but must not exceed it, or
  // substr throws.
  std::size_t end = from;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return text.substr(from, end - from);
}

// The number a value text denotes, when a row could equal it: a hex number
// text, else the decimal number at its start, else 0. Compared exactly, so
// none for a negative or fractional number, one beyond every row, or a hex
// text of more than eight digits.
std::optional<std::uint64_t> WholeValueNumber(std::string_view text, std::string_view separator) {
  // A text of spaces alone gives npos here; the min turns that into removing everything, and the
  // number then reads as 0.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  if (text.starts_with("&H")) {
    text.remove_prefix(2);
    // Nine digits are already too many for a number: no need to count further.
    std::size_t digits = 0;
    while (digits < text.size() && digits <= 8 && IsHexDigit(text[digits])) ++digits;
    if (digits == 0) return 0;
    // "&H0006" gives 6. Nine digits counted make HexNumber return none, even where the leading
    // ones are zeros.
    return HexNumber(text.substr(0, digits));
  }
  std::size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // The digits before and after the separator stay where they are, in views: a
  // value text may hold tens of thousands of them.
  const std::string_view whole = DigitsAt(text, i);
  i += whole.size();
  std::string_view fraction;
  if (!separator.empty() && text.substr(i).starts_with(separator)) {
    fraction = DigitsAt(text, i + separator.size());
    // A separator with no digit on either side is no number, so the position stays before it.
    if (!whole.empty() || !fraction.empty()) i += separator.size() + fraction.size();
  }
  if (whole.empty() && fraction.empty()) return 0;
  // Each fraction digit moves the point one place. With "." as separator, "1.50E1" has the digits
  // 150 and exponent -2, then -1 after the written exponent. Dropping the last zero raises it to
  // 0, which leaves 15, a whole number.
  std::int64_t exponent = -static_cast<std::int64_t>(fraction.size());
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    std::size_t j = i + 1;
    const bool negativeExponent = j < text.size() && text[j] == '-';
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::int64_t written = 0;
    // The cap keeps a long exponent from overflowing. In a text of fewer than some hundred
    // thousand digits, a capped exponent still puts any nonzero number out of range or makes it
    // fractional, so the answer is none either way. An E without digits adds 0.
    for (; j < text.size() && IsDigit(text[j]); ++j) written = std::min<std::int64_t>(written * 10 + (text[j] - '0'), 1'000'000);
    exponent += negativeExponent ? -written : written;
  }
  // The digits of whole and fraction as one run: zeros before the first other
  // digit count for nothing, zeros after the last one raise the exponent.
  const std::size_t count = whole.size() + fraction.size();
  // Reads whole and fraction as one run without copying them; k must be below count.
  const auto digitAt = [&](std::size_t k) { return k < whole.size() ? whole[k] : fraction[k - whole.size()]; };
  std::size_t first = whole.find_first_not_of('0');
  if (first == std::string_view::npos) {
    const std::size_t inFraction = fraction.find_first_not_of('0');
    // Zero is settled before the sign is looked at, so "-0" counts as 0 and can match a row.
    if (inFraction == std::string_view::npos) return 0;
    first = whole.size() + inFraction;
  }
  const std::size_t lastInFraction = fraction.find_last_not_of('0');
  // A nonzero digit is known to exist by now, so when the fraction has none, the search in whole
  // cannot fail.
  const std::size_t last =
      lastInFraction != std::string_view::npos ? whole.size() + lastInFraction : whole.find_last_not_of('0');
  // For "100", count is 3 and last is 0, so the exponent rises by 2 and one significant digit is
  // left.
  exponent += static_cast<std::int64_t>(count - 1 - last);
  const std::size_t significant = last + 1 - first;
  // Since the last digit kept is not zero, a negative exponent means a real fraction. The limit of
  // 12 digits lies far above the largest number in the table, 131074, and keeps the
  // multiplications below within 64 bits.
  if (negative || exponent < 0 || static_cast<std::int64_t>(significant) + exponent > 12) return std::nullopt;
  std::uint64_t number = 0;
  for (std::size_t k = first; k <= last; ++k) number = number * 10 + static_cast<std::uint64_t>(digitAt(k) - '0');
  for (std::int64_t e = 0; e < exponent; ++e) number *= 10;
  return number;
}

// A text without a usable number and a number without a row both come back empty, so the caller
// treats them alike.
std::string NumberDescription(std::span<const NumberRow> rows, std::string_view valueText, std::string_view separator) {
  const auto number = WholeValueNumber(valueText, separator);
  if (!number) return {};
  for (const NumberRow& row : rows) {
    if (*number == row.number) return std::string(row.description);
  }
  return {};
}

// Walks the codes 1 to 6, not the bytes, so names come in code order and at most once each: the
// bytes 1, 2, 3, 0 give "Y Cb Cr ", with the trailing space kept. Other byte values are ignored.
std::string ComponentsDescription(std::string_view value) {
  static constexpr std::array<std::string_view, 6> kComponents = {"Y ", "Cb ", "Cr ", "R ", "G ", "B "};
  std::string description;
  for (std::size_t code = 1; code <= kComponents.size(); ++code) {
    if (value.find(static_cast<char>(code)) != std::string_view::npos) description.append(kComponents[code - 1]);
  }
  return description;
}

std::string InteropDescription(std::string_view value) {
  // Without a zero byte, find gives npos and the whole value is kept. The cut comes before the
  // trimming, so spaces in front of the terminator are removed as well.
  value = value.substr(0, value.find('\0'));
  const std::size_t first = value.find_first_not_of(' ');
  value = first == std::string_view::npos ? std::string_view{} : value.substr(first, value.find_last_not_of(' ') - first + 1);
  if (value == "R98") return "Conforming to R98 file specification";
  if (value == "THM") return "The file conforming to DCF thumbnail file";
  return {};
}

// The comment after its 8-byte character code, up to its terminating zero byte;
// none without a zero byte at or after the tenth character.
std::optional<std::string> UserCommentDescription(std::string_view value) {
  if (value.size() < 10) return std::nullopt;
  // The search starts at index 9, so the comment has at least one character. With "Hi" after the
  // code, the zero byte is at index 10 and two characters are taken from index 8.
  const std::size_t zero = value.find('\0', 9);
  if (zero == std::string_view::npos) return std::nullopt;
  return std::string(value.substr(8, zero - 8));
}

}  // namespace

// decimalSeparator must be the one valueText was written with: "2,5" read with "." stops after the
// 2 and would match the row for 2 instead of none. Tag bytes that are not exactly two skip all the
// rules and end in the fallback.
std::optional<std::string> DescribeValue(std::string_view tagBytes, std::string_view valueText,
                                         std::string_view decimalSeparator) {
  std::string description;
  if (const auto tagKey = TagKey(tagBytes)) {
    const std::uint16_t key = *tagKey;
    // -1 equals no byte, so an empty value matches neither comparison below. The cast keeps bytes
    // from 0x80 up positive.
    const auto firstByte = valueText.empty() ? -1 : static_cast<unsigned char>(valueText[0]);
    switch (key) {
      case 0x0001: description = InteropDescription(valueText); break;
      case 0x9101: description = ComponentsDescription(valueText); break;
      // The size check ensures at least one character at index 418, where substr would throw on a
      // shorter text. Fewer than 54 characters are taken if the text ends first.
      case 0x927C: if (valueText.size() >= 419) description = valueText.substr(418, 54); break;
      case 0x9286: {
        auto comment = UserCommentDescription(valueText);
        // Leaves at once, since going on would replace the value text by the fallback.
        if (!comment) return std::nullopt;
        description = std::move(*comment);
        break;
      }
      // Compares the raw first byte, not a written number: a text such as "&H03" starts with '&'
      // and does not match.
      case 0xA300: if (firstByte == 3) description = "DSC"; break;
      case 0xA301: if (firstByte == 1) description = "A directly photographed image"; break;
      case 0xA302: description = "Sorry skipping this :("; break;
      default:
        // A key without rows never has its text parsed. For key 0x0112, "&H0006" reads as 6 and
        // gives "1st Row is right, 1st Col is top".
        if (const auto rows = RowsOf(key); !rows.empty()) description = NumberDescription(rows, valueText, decimalSeparator);
        break;
    }
  }
  if (description.empty()) description = kUndefined;
  return description;
}

}  // namespace ordalis
