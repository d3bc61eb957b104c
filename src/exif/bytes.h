// Byte strings cut from a photo's Exif data: their hexadecimal texts, the number
// they denote, the file's byte order, and cuts that can never read out of bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ordalis {

// Byte order of the Exif data being read: "II" or "MM" in its TIFF header.
enum class ByteOrder : std::uint8_t { Intel = 0, Motorola = 1 };

// Two upper-case hexadecimal digits per byte; empty for no bytes.
std::string ToHex(std::string_view bytes);
// The hex number text: "&H" followed by ToHex of the bytes.
std::string HexValue(std::string_view bytes);
// The unsigned big-endian number of 1 to 4 bytes; none for no bytes or more than 4.
std::optional<std::uint32_t> NumberOf(std::string_view bytes);
// The same number where a signed 32-bit integer is needed: none above 2,147,483,647.
std::optional<std::int32_t> Int32Of(std::string_view bytes);
// The key of an entry's tag, 0x0112 for the bytes 01 12 in big-endian order; none
// for tag bytes cut short by the end of the data, which no dictionary row has.
inline std::optional<std::uint16_t> TagKey(std::string_view tagBytes) {
  if (tagBytes.size() != 2) return std::nullopt;
  return static_cast<std::uint16_t>((static_cast<unsigned char>(tagBytes[0]) << 8) | static_cast<unsigned char>(tagBytes[1]));
}
// The bytes in big-endian order: unchanged for Motorola data, reversed for Intel data.
std::string OrderBytes(std::string_view bytes, ByteOrder order);
// NumberOf(OrderBytes(bytes, order)) and Int32Of(OrderBytes(bytes, order)),
// without building the ordered copy: the reader takes several per entry.
inline std::optional<std::uint32_t> OrderedNumber(std::string_view bytes, ByteOrder order) {
  if (bytes.empty() || bytes.size() > 4) return std::nullopt;
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = order == ByteOrder::Motorola ? bytes[i] : bytes[bytes.size() - 1 - i];
    number = (number << 8) | static_cast<unsigned char>(c);
  }
  return number;
}
inline std::optional<std::int32_t> OrderedInt32(std::string_view bytes, ByteOrder order) {
  const auto number = OrderedNumber(bytes, order);
  if (!number || *number > 0x7FFFFFFFu) return std::nullopt;
  return static_cast<std::int32_t>(*number);
}

// The bytes of block from offset on, at most length of them: fewer where the block
// ends first, none at or past its end. A negative offset or length is no cut at all.
std::optional<std::string_view> Cut(std::string_view block, std::int64_t offset, std::int64_t length);

}  // namespace ordalis
