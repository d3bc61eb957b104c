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
  c_.TxtJour.setText(QString::asprintf("%02d", day));
  c_.VScrollJ.setValue(day);
}

// Today's month is written with the table's name, the one a photo's month is
// given, so that the start-up criteria keep today's photos whatever the locale
// calls the month ("August", "août" against "aout").
void CriteriaPanel::SetMonthToToday() {
  const int month = std::clamp(calendar_.Now().month, 1, static_cast<int>(kMonthNames.size()));
  c_.TxtMois.setText(MonthName(month));
  c_.VScrollM.setValue(month);
}

void CriteriaPanel::SetYearToToday() {
  const int year = std::clamp(calendar_.Now().year, kFirstYear, kLastYear);
  c_.TxtAnnee.setText(QString::number(year));
  c_.VScrollA.setValue(year);
}

void CriteriaPanel::CheckJ_Click() {
  if (c_.CheckJ.isChecked()) {
    PaintBox(c_.TxtJour, kOnColour);
    SetDayToToday();
  } else {
    c_.TxtJour.clear();
    PaintBox(c_.TxtJour, kOffColour);
  }
}

void CriteriaPanel::CheckM_Click() {
  if (c_.CheckM.isChecked()) {
    PaintBox(c_.TxtMois, kOnColour);
    SetMonthToToday();
  } else {
    c_.TxtMois.clear();
    PaintBox(c_.TxtMois, kOffColour);
  }
}

void CriteriaPanel::CheckA_Click() {
  if (c_.CheckA.isChecked()) {
    PaintBox(c_.TxtAnnee, kOnColour);
    SetYearToToday();
  } else {
    PaintBox(c_.TxtAnnee, kOffColour);
    c_.TxtAnnee.clear();
  }
}

void CriteriaPanel::VScrollJ_Change() {
  if (c_.CheckJ.isChecked()) c_.TxtJour.setText(QString::number(c_.VScrollJ.value()));
}

void CriteriaPanel::VScrollM_Change() {
  if (c_.CheckM.isChecked()) {
    c_.TxtMois.setText(MonthName(c_.VScrollM.value()));
  } else {
    PaintBox(c_.TxtMois, kOffColour);
  }
}

// Unlike the day and the month, the year box follows its spinner even while the
// switch is off; the sort run ignores it then.
void CriteriaPanel::VScrollA_Change() { c_.TxtAnnee.setText(QString::number(c_.VScrollA.value())); }

}  // namespace ordalis
