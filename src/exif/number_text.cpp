#include "exif/number_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

namespace ordalis {
namespace {

std::string ReadUserDecimalSeparator() {
  // Asked of a locale object of our own, so that the process's locale stays untouched.
  const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return ".";
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  std::string separator = (radix != nullptr && *radix != '\0') ? radix : ".";
  freelocale(user);
  return separator;
}

std::string WithSeparator(std::string_view text, std::string_view separator) {
  std::string out;
  out.reserve(text.size() + separator.size());
  for (const char c : text) {
    if (c == '.') {
      out.append(separator);
    } else {
      out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
  }
  return out;
}

// printf("%.<precision>G") in the C locale, whatever the process's locale is.
std::string PrintfGeneral(double value, int precision, std::string_view separator) {
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  return WithSeparator(std::string_view(buffer, error == std::errc{} ? end : buffer), separator);
}

// The same text for a double and 15 digits, from the shortest digits that read
// back as the value. When there are 15 or fewer of them they are exactly the
// digits that rounding to 15 gives, since 15-digit decimals lie further apart
// than a normal double's precision; finding them is several times cheaper.
std::string DoubleGeneral(double value, std::string_view separator) {
  constexpr int kPrecision = 15;
  if (!std::isnormal(value)) return PrintfGeneral(value, kPrecision, separator);
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view shortest(buffer, error == std::errc{} ? end : buffer);
  const std::size_t e = shortest.find('e');
  if (e == std::string_view::npos) return PrintfGeneral(value, kPrecision, separator);
  const bool negative = shortest.front() == '-';
  std::string digits;
  for (const char c : shortest.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  if (digits.size() > kPrecision) return PrintfGeneral(value, kPrecision, separator);
  int exponent = 0;
  const std::string_view exponentText = shortest.substr(e + 1);
  std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0), exponentText.data() + exponentText.size(),
                  exponent);

  std::string out = negative ? "-" : "";
  if (exponent < -4 || exponent >= kPrecision) {
    out += digits.front();
    if (digits.size() > 1) out.append(separator).append(digits, 1);
    const int magnitude = exponent < 0 ? -exponent : exponent;
    out += exponent < 0 ? "E-" : "E+";
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (exponent >= 0) {
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      out.append(digits).append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole).append(separator).append(digits, whole);
    }
  } else {
    out.append("0").append(separator).append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
  }
  return out;
}

// Most rationals of a photo are short decimals (72, 2.8, 0.004): when value
// times 10^k, for a small k, comes out whole and below 10^15, value lies within
// a rounding of those digits, far closer than 15 digits can tell apart, so
// they are the digits %.15G writes, without the exponent form above 10^-4.
std::optional<std::string> ShortDecimalText(double value, std::string_view separator) {
  const double magnitude = std::abs(value);
  if (magnitude < 1e-4) return std::nullopt;
  double scale = 1;
  for (std::size_t decimals = 0; decimals <= 6; ++decimals, scale *= 10) {
    const double scaled = magnitude * scale;
    if (scaled >= 1e15) return std::nullopt;
    if (scaled != std::trunc(scaled)) continue;
    std::string digits = std::to_string(static_cast<std::int64_t>(scaled));
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string text = value < 0 ? "-" : "";
    text.append(digits, 0, digits.size() - decimals);
    // The product may round onto a multiple of ten: %G writes no trailing zero.
    std::string_view fraction = std::string_view(digits).substr(digits.size() - decimals);
    fraction = fraction.substr(0, fraction.find_last_not_of('0') + 1);
    if (!fraction.empty()) text.append(separator).append(fraction);
    return text;
  }
  return std::nullopt;
}

// Infinities and not-a-numbers as printf's %G writes them.
std::optional<std::string> SpecialText(double value) {
  if (std::isnan(value)) return std::signbit(value) ? "-NAN" : "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return std::nullopt;
}

}  // namespace

const std::string& UserDecimalSeparator() {
  static const std::string separator = ReadUserDecimalSeparator();
  return separator;
}

std::string DoubleText(double value, std::string_view separator) {
  if (auto special = SpecialText(value)) return *special;
  if (value == 0) return "0";  // a negative zero included
  if (auto text = ShortDecimalText(value, separator)) return *text;
  return DoubleGeneral(value, separator);
}

std::string SingleText(float value, std::string_view separator) {
  if (auto special = SpecialText(value)) return *special;
  if (value == 0) return "0";
  return PrintfGeneral(static_cast<double>(value), 7, separator);
}

}  // namespace ordalis
