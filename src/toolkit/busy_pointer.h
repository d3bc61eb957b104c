// A list's pointer shown busy while the list waits for a device's answer, and
// given back as it was once the answer has come.
#pragma once

#include <QCursor>
#include <QWidget>

namespace ordalis {

class BusyPointer {
 public:
  // Over control; a second call alike changes nothing, so that the pointer
  // given back is the one from before the wait.
  void Show(QWidget& control, bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) {
      before_ = control.cursor();
      control.setCursor(Qt::BusyCursor);
    } else {
      control.setCursor(before_);
    }
  }
  bool Busy() const { return busy_; }

 private:
  bool busy_ = false;
  QCursor before_;
};

}  // namespace ordalis
