/*
 * Takes day, month and year from one clock reading, so midnight cannot mix two dates.
 */
#include "selection/system_calendar.h"

#include <QDate>

namespace ordalis {

Today SystemCalendar::Now() const {
  const QDate date = QDate::currentDate();
  return Today{date.day(), date.month(), date.year()};
}

}  // namespace ordalis
