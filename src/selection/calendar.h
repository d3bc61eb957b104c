// Today's date: the one seam through which the criteria panel learns the date,
// so that tests can pin it.
#pragma once

namespace ordalis {

struct Today {
  int day = 1;    // 1 to 31
  int month = 1;  // 1 to 12
  int year = 1900;
};

class Calendar {
 public:
  virtual ~Calendar() = default;
  // Asked afresh by every handler, so a panel left open past midnight follows.
  virtual Today Now() const = 0;
};

}  // namespace ordalis
