/*
 * Turns raw bytes into hex text or integers and cuts ranges out of a block; numbers are read most
 * significant byte first, so Intel-ordered bytes must pass through OrderBytes before NumberOf or
 * Int32Of.
 */
#include "exif/bytes.h"

#include <algorithm>
#include <limits>

namespace ordalis {

namespace {
std::string HexText(std::string_view prefix, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex(prefix.size() + bytes.size() * 2, '0');
  prefix.copy(hex.data(), prefix.size());
  char* out = hex.data() + prefix.size();
  for (const char c : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and index before kDigits.
    const auto byte = static_cast<unsigned char>(c);
    *out++ = kDigits[byte >> 4];
    *out++ = kDigits[byte & 0x0F];
  }
  return hex;
}

bool Fits(std::uint32_t number) { return number <= static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()); }
}  // namespace

std::string ToHex(std::string_view bytes) { return HexText("", bytes); }

std::string HexValue(std::string_view bytes) { return HexText("&H", bytes); }

std::optional<std::uint32_t> NumberOf(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 4) return std::nullopt;
  std::uint32_t number = 0;
  // Bytes 01 02 give 1 << 8 | 2 = 258.
  for (const char c : bytes) number = (number << 8) | static_cast<unsigned char>(c);
  return number;
}

std::optional<std::int32_t> Int32Of(std::string_view bytes) {
  const auto number = NumberOf(bytes);
  // Four bytes FF give nullopt, not -1.
  if (!number || !Fits(*number)) return std::nullopt;
  return static_cast<std::int32_t>(*number);
}

std::string OrderBytes(std::string_view bytes, ByteOrder order) {
  std::string ordered(bytes);
  if (order == ByteOrder::Intel) std::reverse(ordered.begin(), ordered.end());
  return ordered;
}

std::optional<std::string_view> Cut(std::string_view block, std::int64_t offset, std::int64_t length) {
  if (offset < 0 || length < 0) return std::nullopt;
  const auto size = static_cast<std::int64_t>(block.size());
  // Starting at or past the end gives an empty view; nullopt is kept for negative arguments.
  if (offset >= size) return std::string_view{};
  // Comparing with size - offset cannot overflow as offset + length could: size 10, offset 8,
  // length 5 gives 2 bytes.
  return block.substr(static_cast<std::size_t>(offset),
                      static_cast<std::size_t>(std::min(length, size - offset)));
}

}  // namespace ordalis
