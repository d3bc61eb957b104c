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

CriteriaPanel::CriteriaPanel(const Calendar& calendar, QCheckBox& checkJ, QCheckBox& checkM,
                             QCheckBox& checkA, QLineEdit& txtJour, QLineEdit& txtMois,
                             QLineEdit& txtAnnee, QScrollBar& vScrollJ, QScrollBar& vScrollM,
                             QScrollBar& vScrollA)
    : calendar_(calendar),
      checkJ_(checkJ),
      checkM_(checkM),
      checkA_(checkA),
      txtJour_(txtJour),
      txtMois_(txtMois),
      txtAnnee_(txtAnnee),
      vScrollJ_(vScrollJ),
      vScrollM_(vScrollM),
      vScrollA_(vScrollA) {}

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
  txtJour_.setText(QString::asprintf("%02d", day));
  vScrollJ_.setValue(day);
}

// Today's month is written with the table's name, the one a photo's month is
// given, so that the start-up criteria keep today's photos whatever the locale
// calls the month ("August", "août" against "aout").
void CriteriaPanel::SetMonthToToday() {
  const int month = std::clamp(calendar_.Now().month, 1, static_cast<int>(kMonthNames.size()));
  txtMois_.setText(MonthName(month));
  vScrollM_.setValue(month);
}

void CriteriaPanel::SetYearToToday() {
  const int year = std::clamp(calendar_.Now().year, kFirstYear, kLastYear);
  txtAnnee_.setText(QString::number(year));
  vScrollA_.setValue(year);
}

void CriteriaPanel::CheckJ_Click() {
  if (checkJ_.isChecked()) {
    PaintBox(txtJour_, kOnColour);
    SetDayToToday();
  } else {
    txtJour_.clear();
    PaintBox(txtJour_, kOffColour);
  }
}

void CriteriaPanel::CheckM_Click() {
  if (checkM_.isChecked()) {
    PaintBox(txtMois_, kOnColour);
    SetMonthToToday();
  } else {
    txtMois_.clear();
    PaintBox(txtMois_, kOffColour);
  }
}

void CriteriaPanel::CheckA_Click() {
  if (checkA_.isChecked()) {
    PaintBox(txtAnnee_, kOnColour);
    SetYearToToday();
  } else {
    PaintBox(txtAnnee_, kOffColour);
    txtAnnee_.clear();
  }
}

void CriteriaPanel::VScrollJ_Change() {
  if (checkJ_.isChecked()) txtJour_.setText(QString::number(vScrollJ_.value()));
}

void CriteriaPanel::VScrollM_Change() {
  if (checkM_.isChecked()) {
    txtMois_.setText(MonthName(vScrollM_.value()));
  } else {
    PaintBox(txtMois_, kOffColour);
  }
}

// Unlike the day and the month, the year box follows its spinner even while the
// switch is off; the sort run ignores it then.
void CriteriaPanel::VScrollA_Change() { txtAnnee_.setText(QString::number(vScrollA_.value())); }

}  // namespace ordalis
