// A calendar that says whatever date the test gives it.
#pragma once

#include "selection/calendar.h"

namespace ordalis::test {

class PinnedCalendar final : public Calendar {
 public:
  PinnedCalendar(int day, int month, int year) { Set(day, month, year); }
  void Set(int day, int month, int year) { today_ = Today{day, month, year}; }
  Today Now() const override { return today_; }

 private:
  Today today_;
};

}  // namespace ordalis::test
