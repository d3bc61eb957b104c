// Timer1, the sort run's timer, in one of the run's three states: idle (off: no
// tick comes), walking (ticks come one after another) and walked (still on, but
// at rest: no tick comes until it walks again), so that a run with no file left
// to read costs nothing yet still walks a folder chosen later.
#pragma once

#include <QObject>
#include <QTimer>

namespace ordalis {

class RunTimer : public QObject {
  Q_OBJECT

 public:
  enum class State { kIdle, kWalking, kWalked };

  explicit RunTimer(QObject* parent = nullptr);

  State state() const { return state_; }
  // Switched on: walking or walked.
  bool isActive() const { return state_ != State::kIdle; }
  int interval() const { return ticks_.interval(); }
  void setInterval(int milliseconds) { ticks_.setInterval(milliseconds); }

  // From any state: walking.
  void start();
  // From any state: idle.
  void stop();
  // Walking becomes walked; idle stays idle.
  void Rest();
  // Walked becomes walking; idle stays idle.
  void Wake();

 signals:
  void timeout();
  // Walking became walked: the run has read its last file.
  void walked();

 private:
  void Enter(State state);

  // Runs exactly while walking.
  QTimer ticks_;
  State state_ = State::kIdle;
};

}  // namespace ordalis
