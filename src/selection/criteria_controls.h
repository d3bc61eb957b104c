// The date criteria's controls: for the day, the month and the year, a switch,
// a value box and a spinner. The panel sets them; the sort run reads them.
#pragma once

class QCheckBox;
class QLineEdit;
class QScrollBar;

namespace ordalis {

// One criterion: whether it counts, its value as the run compares it, and the
// arrows that step it.
struct Criterion {
  QCheckBox& onSwitch;
  QLineEdit& valueBox;
  QScrollBar& spinner;
};

struct CriteriaControls {
  Criterion day;
  Criterion month;
  Criterion year;
};

}  // namespace ordalis
