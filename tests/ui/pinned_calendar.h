// A calendar that says whatever date and month name the test gives it.
#pragma once

#include <string>
#include <utility>

#include "selection/calendar.h"

namespace ordalis::test {

class PinnedCalendar final : public Calendar {
 public:
  PinnedCalendar(int day, int month, int year, std::string monthName) {
    Set(day, month, year, std::move(monthName));
  }
  void Set(int day, int month, int year, std::string monthName) {
    today_ = Today{day, month, year, std::move(monthName)};
  }
  Today Now() const override { return today_; }

 private:
  Today today_;
};

}  // namespace ordalis::test
