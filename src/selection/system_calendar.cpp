#include "selection/system_calendar.h"

#include <QDate>
#include <QLocale>

namespace ordalis {

Today SystemCalendar::Now() const {
  const QDate date = QDate::currentDate();
  Today today;
  today.day = date.day();
  today.month = date.month();
  today.year = date.year();
  // The stand-alone form is the name of the month itself ("janvier", "août"),
  // not the form some languages use inside a full date.
  today.monthName =
      QLocale::system().standaloneMonthName(date.month(), QLocale::LongFormat).toStdString();
  return today;
}

}  // namespace ordalis
