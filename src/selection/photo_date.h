// A photo's date as the sort run sees it: cut from the metadata list, its month
// named in French, and whether it agrees with the switched-on date criteria.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "exif/text_list.h"

namespace ordalis {

// Positions 1 to 12 at indices 0 to 11; the eighth is written without its accent.
inline constexpr std::array<std::string_view, 12> kMonthNames = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "aout",    "septembre", "octobre", "novembre", "décembre"};

// The item data that the reader gives the line of the date taken (tag 9003).
inline constexpr std::int32_t kDateTakenTag = 0x9003;

// The number a text begins with: spaces, tabs and line feeds are skipped wherever
// they stand, then a sign, digits and a decimal point with more digits are read
// as far as they go. 0 when the text does not begin with a number.
double LeadingNumber(std::string_view text);

// Texts as cut from the date line, so they may be shorter than four and two
// characters, blank, or anything a damaged file holds.
struct PhotoDate {
  std::string year;
  std::string month;  // a name of kMonthNames, or the two characters cut
  std::string day;
};

// The date line is the first line that holds "generate" and carries the item data
// of the date taken; a title or comment holding that word is passed over.
// All three texts are empty when there is no such line.
PhotoDate CutPhotoDate(const TextList& metadata);

// The switches and value texts of the criteria panel (UTF-8).
struct DateCriteria {
  bool dayOn = false;
  bool monthOn = false;
  bool yearOn = false;
  std::string day;
  std::string month;
  std::string year;
};

// True when at least one criterion is on and every one that is on agrees.
bool DateAgrees(const PhotoDate& photo, const DateCriteria& criteria);

// The line that the status box gains for a kept photo: day, month, year, CR LF.
std::string StatusLine(const PhotoDate& photo);

}  // namespace ordalis
