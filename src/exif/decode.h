// Exif field types: their unit sizes and the value text of a field's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "exif/bytes.h"

namespace ordalis {

// Unit size in bytes of an Exif field type (1 to 12); 0 for any other number.
std::uint8_t TypeUnitSize(std::int32_t type);

// True for the types whose value text is a real number written out (RATIONAL,
// SRATIONAL, FLOAT, DOUBLE): the values that cost far more than their bytes.
constexpr bool WritesRealNumber(std::int32_t type) { return type == 5 || type == 10 || type == 11 || type == 12; }

// The value text of a field. Values of 4 bytes or fewer arrive in big-endian order
// (ASCII and UNDEFINED in stored order), longer ones as stored; order tells how the
// 8-byte types are stored. None when the value cannot be decoded (a zero
// denominator, a number of no bytes or of more than 4, too few bytes for a real).
std::optional<std::string> DecodeValue(std::int32_t type, std::string_view bytes, ByteOrder order,
                                       std::string_view decimalSeparator);

}  // namespace ordalis
