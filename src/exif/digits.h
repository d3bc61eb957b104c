// Digits of the number texts in a metadata list, read the same whatever the
// user's locale: decimal digits, and hexadecimal digits of either case.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ordalis {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The number written by 1 to 8 hexadecimal digits; none for no digit, more than
// eight, or any other character among them.
constexpr std::optional<std::uint32_t> HexNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t number = 0;
  for (const char c : digits) {
    if (!IsHexDigit(c)) return std::nullopt;
    const int digit = IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    number = number * 16 + static_cast<std::uint32_t>(digit);
  }
  return number;
}

}  // namespace ordalis
