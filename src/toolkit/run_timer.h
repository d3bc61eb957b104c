// The sort run's timer: switched on and off as a whole, and while on it can
// rest, ticking no more until woken, so that a run with no file left to read
// costs nothing yet still walks a folder chosen later.
#pragma once

#include <QObject>
#include <QTimer>

namespace ordalis {

class RunTimer : public QObject {
  Q_OBJECT

 public:
  explicit RunTimer(QObject* parent = nullptr);

  // On or off, resting or not.
  bool isActive() const { return on_; }
  void start();
  void stop();
  int interval() const { return ticks_.interval(); }
  void setInterval(int milliseconds) { ticks_.setInterval(milliseconds); }

  // While on: no tick comes until Wake. Off: nothing to do.
  void Rest();
  void Wake();
  // True while a tick is on its way.
  bool IsTicking() const { return ticks_.isActive(); }

 signals:
  void timeout();

 private:
  QTimer ticks_;
  bool on_ = false;
};

}  // namespace ordalis
