// The machine's local date, behind the Calendar seam.
#pragma once

#include "selection/calendar.h"

namespace ordalis {

class SystemCalendar final : public Calendar {
 public:
  Today Now() const override;
};

}  // namespace ordalis
