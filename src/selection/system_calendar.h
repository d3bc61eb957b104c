// The machine's local date and the user's locale, behind the Calendar seam.
#pragma once

#include "selection/calendar.h"

namespace ordalis {

class SystemCalendar final : public Calendar {
 public:
  Today Now() const override;
};

}  // namespace ordalis
