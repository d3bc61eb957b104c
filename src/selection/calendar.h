// Today's date and the month name that the user's locale gives it: the one seam
// through which the criteria panel learns the date, so that tests can pin it.
#pragma once

#include <string>

namespace ordalis {

struct Today {
  int day = 1;         // 1 to 31
  int month = 1;       // 1 to 12
  int year = 1900;
  std::string monthName;  // the full name, as the locale writes it (UTF-8)
};

class Calendar {
 public:
  virtual ~Calendar() = default;
  // Asked afresh by every handler, so a panel left open past midnight follows.
  virtual Today Now() const = 0;
};

}  // namespace ordalis
