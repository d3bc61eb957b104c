// The date criteria's controls: for the day, the month and the year, a switch,
// a value box and a spinner. The panel sets them; the sort run reads them.
#pragma once

class QCheckBox;
class QLineEdit;
class QScrollBar;

namespace ordalis {

struct CriteriaControls {
  QCheckBox& CheckJ;
  QCheckBox& CheckM;
  QCheckBox& CheckA;
  QLineEdit& TxtJour;
  QLineEdit& TxtMois;
  QLineEdit& TxtAnnee;
  QScrollBar& VScrollJ;
  QScrollBar& VScrollM;
  QScrollBar& VScrollA;
};

}  // namespace ordalis
