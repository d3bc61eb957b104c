// The date criteria panel: day, month and year, each a switch, a value box and a
// spinner; set to today when the window loads and stepped by the user.
#pragma once

class QCheckBox;
class QLineEdit;
class QScrollBar;

namespace ordalis {

class Calendar;

class CriteriaPanel {
 public:
  // Everything the panel may touch; the window owns the controls and wires their
  // events to the handlers below.
  CriteriaPanel(const Calendar& calendar, QCheckBox& checkJ, QCheckBox& checkM, QCheckBox& checkA,
                QLineEdit& txtJour, QLineEdit& txtMois, QLineEdit& txtAnnee, QScrollBar& vScrollJ,
                QScrollBar& vScrollM, QScrollBar& vScrollA);

  // The window's Load: all three criteria to today.
  void Form_Load();

  void CheckJ_Click();
  void CheckM_Click();
  void CheckA_Click();

  // Raised inside the setting of a spinner's value, and by the user.
  void VScrollJ_Change();
  void VScrollM_Change();
  void VScrollA_Change();

 private:
  void SetDayToToday();
  void SetMonthToToday();
  void SetYearToToday();

  const Calendar& calendar_;
  QCheckBox& checkJ_;
  QCheckBox& checkM_;
  QCheckBox& checkA_;
  QLineEdit& txtJour_;
  QLineEdit& txtMois_;
  QLineEdit& txtAnnee_;
  QScrollBar& vScrollJ_;
  QScrollBar& vScrollM_;
  QScrollBar& vScrollA_;
};

}  // namespace ordalis
