#include "selection/criteria_panel.h"

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QScrollBar>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <string>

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

void CriteriaPanel::SetMonthToToday() {
  txtMois_.setText(QString::fromStdString(calendar_.Now().monthName));
  PlaceMonthSpinner();
}

void CriteriaPanel::SetYearToToday() {
  const int year = std::clamp(calendar_.Now().year, kFirstYear, kLastYear);
  txtAnnee_.setText(QString::number(year));
  vScrollA_.setValue(year);
}

// A locale name that the table lacks ("août", "June") leaves the spinner and the
// box as they are: the box keeps the locale's name.
void CriteriaPanel::PlaceMonthSpinner() {
  const std::string name = txtMois_.text().toStdString();
  for (std::size_t i = 0; i < kMonthNames.size(); ++i) {
    if (kMonthNames[i] == name) {
      vScrollM_.setValue(static_cast<int>(i) + 1);
      return;
    }
  }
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
    txtMois_.setText(QString::fromStdString(calendar_.Now().monthName));
    PaintBox(txtMois_, kOnColour);
    PlaceMonthSpinner();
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
    const int month = std::clamp(vScrollM_.value(), 1, static_cast<int>(kMonthNames.size()));
    const std::string_view name = kMonthNames[static_cast<std::size_t>(month - 1)];
    txtMois_.setText(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  } else {
    PaintBox(txtMois_, kOffColour);
  }
}

// Unlike the day and the month, the year box follows its spinner even while the
// switch is off; the sort run ignores it then.
void CriteriaPanel::VScrollA_Change() { txtAnnee_.setText(QString::number(vScrollA_.value())); }

}  // namespace ordalis
