/*
 * Turns a field's bytes into its value text, with one rule per field type. DecodeValue picks the
 * rule: integers are read as they arrive, already big-endian, while rationals and doubles, still
 * in stored order, are put in order here. None means the bytes could not be decoded, whereas a
 * type outside the table gives an empty text.
 */
#include "exif/decode.h"

#include <bit>

#include "exif/number_text.h"

namespace ordalis {
namespace {

enum FieldType : std::int32_t {
  kByte = 1, kAscii, kShort, kLong, kRational, kSByte, kUndefined, kSShort, kSLong, kSRational,
  kFloat, kDouble
};

// Numerator and denominator of a (signed) rational: the first eight bytes, each
// half put in order by itself. The denominator may be cut short.
std::optional<double> RationalOf(std::string_view bytes, ByteOrder order, bool isSigned) {
  // Five bytes leave at least one for the denominator, and that one alone is then its whole
  // number.
  if (bytes.size() < 5) return std::nullopt;
  const auto numerator = OrderedNumber(bytes.substr(0, 4), order);
  const auto denominator = OrderedNumber(bytes.substr(4, 4), order);
  if (!numerator || !denominator || *denominator == 0) return std::nullopt;
  // Signed halves are reinterpreted, not range-checked: FF FF FF FF over 2 gives -0.5.
  const auto real = [isSigned](std::uint32_t n) {
    return isSigned ? static_cast<double>(static_cast<std::int32_t>(n)) : static_cast<double>(n);
  };
  return real(*numerator) / real(*denominator);
}

// An integer of 1 to 4 bytes, already in big-endian order, that turns negative from `wrap`.
std::optional<std::string> TwosComplementText(std::string_view bytes, std::int64_t wrap) {
  const auto number = Int32Of(bytes);
  if (!number) return std::nullopt;
  std::int64_t n = *number;
  // With wrap 256, FF is 255 and becomes -1, while 7F stays 127.
  if (n >= wrap / 2) n -= wrap;
  return std::to_string(n);
}

}  // namespace

std::uint8_t TypeUnitSize(std::int32_t type) {
  // Index 0 is filler so that the type itself is the index; the range check must come before the
  // lookup.
  static constexpr std::uint8_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return (type >= kByte && type <= kDouble) ? kSizes[type] : 0;
}

std::optional<std::string> DecodeValue(std::int32_t type, std::string_view bytes, ByteOrder order,
                                       std::string_view decimalSeparator) {
  switch (type) {
    case kByte:
    case kShort:
    case kLong:
      return HexValue(bytes);
    case kAscii:
    case kUndefined:
      return std::string(bytes);
    case kRational:
    case kSRational: {
      const auto ratio = RationalOf(bytes, order, type == kSRational);
      if (!ratio) return std::nullopt;
      return DoubleText(*ratio, decimalSeparator);
    }
    case kSByte:
      return TwosComplementText(bytes, std::int64_t{1} << 8);
    case kSShort:
      return TwosComplementText(bytes, std::int64_t{1} << 16);
    case kSLong: {
      // NumberOf, not Int32Of, which would refuse the negative values: FF FF FF FE must become -2.
      const auto number = NumberOf(bytes);
      if (!number) return std::nullopt;
      return std::to_string(static_cast<std::int32_t>(*number));
    }
    case kFloat: {
      if (bytes.size() < 4) return std::nullopt;
      // Taken in the order received, whatever the file's byte order.
      return SingleText(std::bit_cast<float>(*NumberOf(bytes.substr(0, 4))), decimalSeparator);
    }
    case kDouble: {
      if (bytes.size() < 8) return std::nullopt;
      // Eight bytes are too many for NumberOf, so the bits are gathered here, most significant
      // byte first.
      const std::string ordered = OrderBytes(bytes.substr(0, 8), order);
      std::uint64_t bits = 0;
      for (const char c : ordered) bits = (bits << 8) | static_cast<unsigned char>(c);
      return DoubleText(std::bit_cast<double>(bits), decimalSeparator);
    }
    default:
      return std::string();
  }
}

}  // namespace ordalis
