// The date criteria panel: day, month and year, each a switch, a value box and a
// spinner; set to today when the window loads and stepped by the user.
#pragma once

#include "selection/criteria_controls.h"

namespace ordalis {

class Calendar;

class CriteriaPanel {
 public:
  // The controls are all the panel may touch; the window owns them and wires
  // their events to the handlers below.
  CriteriaPanel(const Calendar& calendar, const CriteriaControls& controls);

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
  using ToToday = void (CriteriaPanel::*)();
  // A switch the user toggled: on, its criterion is today again; off, it is left out.
  void Switched(const Criterion& criterion, ToToday toToday);
  void SetDayToToday();
  void SetMonthToToday();
  void SetYearToToday();

  const Calendar& calendar_;
  const CriteriaControls c_;
};

}  // namespace ordalis
