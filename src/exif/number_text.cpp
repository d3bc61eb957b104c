#include "exif/number_text.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <charconv>
#include <cmath>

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

// printf("%.<precision>G") in the C locale, whatever the process's locale is.
std::string GeneralText(double value, int precision, std::string_view separator) {
  if (value == 0) value = 0;  // a negative zero is written "0"
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  std::string text(buffer, error == std::errc{} ? end : buffer);
  if (std::isnan(value)) text = std::signbit(value) ? "-NAN" : "NAN";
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

}  // namespace

const std::string& UserDecimalSeparator() {
  static const std::string separator = ReadUserDecimalSeparator();
  return separator;
}

std::string DoubleText(double value, std::string_view separator) {
  return GeneralText(value, 15, separator);
}

std::string SingleText(float value, std::string_view separator) {
  return GeneralText(static_cast<double>(value), 7, separator);
}

}  // namespace ordalis
