#include "selection/criteria_panel.h"

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QScrollBar>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "selection/calendar.h"
#include "selection/photo_date.h"

namespace ordalis {
namespace {

const QColor kOnColour(192, 255, 255);
const QColor kOffColour(192, 192, 192);

// The year spinner's range; a clock outside it would leave the year criterion
// and its spinner disagreeing, so today's year is brought into it.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;

// The table's name for a month number, 1 "janvier" to 12 "décembre".
QString MonthName(int month) {
  month = std::clamp(month, 1, static_cast<int>(kMonthNames.size()));
  const std::string_view name = kMonthNames[static_cast<std::size_t>(month - 1)];
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void PaintBox(QLineEdit& box, const QColor& colour) {
  QPalette palette = box.palette();
  palette.setColor(QPalette::Base, colour);
  box.setPalette(palette);
}

}  // namespace

CriteriaPanel::CriteriaPanel(const Calendar& calendar, const CriteriaControls& controls)
    : calendar_(calendar), c_(controls) {}

void CriteriaPanel::Form_Load() {
  SetDayToToday();
  SetMonthToToday();
  SetYearToToday();
}

// Each "to today" step writes the box first and then moves the spinner; the
// spinner's Change (raised inside setValue only when the value really moves)
// rewrites the box in its own form, so the 1st of a month keeps "01".
void CriteriaPanel::SetDayToToday() {
  const int day = calendar_.Now().day;
  c_.day.valueBox.setText(QString::asprintf("%02d", day));
  c_.day.spinner.setValue(day);
}

// Today's month is written with the table's name, the one a photo's month is
// given, so that the start-up criteria keep today's photos whatever the locale
// calls the month ("August", "août" against "aout").
void CriteriaPanel::SetMonthToToday() {
  const int month = std::clamp(calendar_.Now().month, 1, static_cast<int>(kMonthNames.size()));
  c_.month.valueBox.setText(MonthName(month));
  c_.month.spinner.setValue(month);
}

void CriteriaPanel::SetYearToToday() {
  const int year = std::clamp(calendar_.Now().year, kFirstYear, kLastYear);
  c_.year.valueBox.setText(QString::number(year));
  c_.year.spinner.setValue(year);
}

// The box shows the switch by its colour; a criterion switched off is empty.
void CriteriaPanel::Switched(const Criterion& criterion, ToToday toToday) {
  if (criterion.onSwitch.isChecked()) {
    PaintBox(criterion.valueBox, kOnColour);
    (this->*toToday)();
  } else {
    criterion.valueBox.clear();
    PaintBox(criterion.valueBox, kOffColour);
  }
}

void CriteriaPanel::CheckJ_Click() { Switched(c_.day, &CriteriaPanel::SetDayToToday); }
void CriteriaPanel::CheckM_Click() { Switched(c_.month, &CriteriaPanel::SetMonthToToday); }
void CriteriaPanel::CheckA_Click() { Switched(c_.year, &CriteriaPanel::SetYearToToday); }

void CriteriaPanel::VScrollJ_Change() {
  if (c_.day.onSwitch.isChecked()) c_.day.valueBox.setText(QString::number(c_.day.spinner.value()));
}

void CriteriaPanel::VScrollM_Change() {
  if (c_.month.onSwitch.isChecked()) {
    c_.month.valueBox.setText(MonthName(c_.month.spinner.value()));
  } else {
    PaintBox(c_.month.valueBox, kOffColour);
  }
}

// Unlike the day and the month, the year box follows its spinner even while the
// switch is off; the sort run ignores it then.
void CriteriaPanel::VScrollA_Change() {
  c_.year.valueBox.setText(QString::number(c_.year.spinner.value()));
}

}  // namespace ordalis
