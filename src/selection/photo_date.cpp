#include "selection/photo_date.h"

#include <string.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <system_error>

#include "exif/digits.h"

namespace ordalis {
namespace {

constexpr std::string_view kDateLineMark = "generate";

// Distances from the "g" of the mark to the year, month and day of the value.
constexpr std::size_t kYearOffset = 12;
constexpr std::size_t kYearLength = 4;
constexpr std::size_t kMonthOffset = 17;
constexpr std::size_t kDayOffset = 20;
constexpr std::size_t kTwoDigits = 2;

bool IsSign(char c) { return c == '+' || c == '-'; }

// The value of a text made only of an optional sign, digits and at most one
// point, holding at least one digit. Parsed without the locale, whose decimal
// separator may not be a point.
double NumberValue(std::string_view number) {
  bool negative = false;
  if (IsSign(number.front())) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  double value = 0.0;
  const char* const last = number.data() + number.size();
  const auto [end, error] = std::from_chars(number.data(), last, value, std::chars_format::fixed);
  if (error == std::errc::result_out_of_range) {
    // Too many digits for a double: huge when a digit other than 0 stands
    // before the point, else tiny.
    const std::string_view whole = number.substr(0, number.find('.'));
    value = whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : HUGE_VAL;
  } else if (error != std::errc() || end != last) {
    value = 0.0;
  }
  return negative ? -value : value;
}

// The value of a text that is a decimal number as a whole, blanks before or after
// it allowed; nothing when anything else stands in it.
std::optional<double> WholeNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);

  std::size_t i = 0;
  bool digitSeen = false;
  if (IsSign(text[i])) ++i;
  for (; i < text.size() && IsDigit(text[i]); ++i) digitSeen = true;
  if (i < text.size() && text[i] == '.') ++i;
  for (; i < text.size() && IsDigit(text[i]); ++i) digitSeen = true;
  if (!digitSeen || i != text.size()) return std::nullopt;
  return NumberValue(text);
}

// The position of the first "generate" in line. A line of the date's tag may be
// tens of kilobytes of anything: glibc's memmem skips ahead over pairs of bytes
// that the mark does not hold and spends a few steps per byte at most, where a
// search for the first letter, then the rest, stops at every "g" of a run.
std::size_t FindMark(std::string_view line) {
  const void* found = memmem(line.data(), line.size(), kDateLineMark.data(), kDateLineMark.size());
  return found == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(found) - line.data());
}

std::string Cut(std::string_view line, std::size_t from, std::size_t length) {
  if (from >= line.size()) return {};
  return std::string(line.substr(from, length));
}

std::string NameMonth(std::string cut) {
  const double number = LeadingNumber(cut);
  for (std::size_t position = 1; position <= kMonthNames.size(); ++position) {
    if (number == static_cast<double>(position)) return std::string(kMonthNames[position - 1]);
  }
  return cut;
}

}  // namespace

double LeadingNumber(std::string_view text) {
  std::string number;
  bool digitSeen = false;
  bool pointSeen = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    const bool continues = IsDigit(c) || (IsSign(c) && number.empty()) || (c == '.' && !pointSeen);
    if (!continues) break;
    digitSeen = digitSeen || IsDigit(c);
    pointSeen = pointSeen || c == '.';
    number += c;
  }
  return digitSeen ? NumberValue(number) : 0.0;
}

PhotoDate CutPhotoDate(const TextList& metadata) {
  for (int i = 0; i < metadata.ListCount(); ++i) {
    if (metadata.ItemData(i) != kDateTakenTag) continue;
    const std::string_view line = metadata.List(i);
    const std::size_t p = FindMark(line);
    if (p == std::string_view::npos) continue;
    return PhotoDate{Cut(line, p + kYearOffset, kYearLength),
                     NameMonth(Cut(line, p + kMonthOffset, kTwoDigits)),
                     Cut(line, p + kDayOffset, kTwoDigits)};
  }
  return PhotoDate{};
}

bool DateAgrees(const PhotoDate& photo, const DateCriteria& criteria) {
  if (!criteria.dayOn && !criteria.monthOn && !criteria.yearOn) return false;
  if (criteria.dayOn && LeadingNumber(criteria.day) != LeadingNumber(photo.day)) return false;
  if (criteria.monthOn && criteria.month != photo.month) return false;
  if (criteria.yearOn) {
    const std::optional<double> year = WholeNumber(photo.year);
    if (!year || *year != LeadingNumber(criteria.year)) return false;
  }
  return true;
}

std::string StatusLine(const PhotoDate& photo) {
  std::string line;
  line.reserve(photo.day.size() + photo.month.size() + photo.year.size() + 4);
  line.append(photo.day).append(" ").append(photo.month).append(" ").append(photo.year).append("\r\n");
  return line;
}

}  // namespace ordalis
