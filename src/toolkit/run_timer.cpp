/*
 * Keeps a repeating timer in step with the run's state: each change goes through Enter, which
 * starts the ticks for walking and stops them otherwise.
 */
#include "toolkit/run_timer.h"

namespace ordalis {

RunTimer::RunTimer(QObject* parent) : QObject(parent) {
  connect(&ticks_, &QTimer::timeout, this, &RunTimer::timeout);
}

void RunTimer::start() { Enter(State::kWalking); }

void RunTimer::stop() { Enter(State::kIdle); }

void RunTimer::Rest() {
  if (state_ != State::kWalking) return;
  Enter(State::kWalked);
  emit walked();
}

void RunTimer::Wake() {
  if (state_ == State::kWalked) Enter(State::kWalking);
}

void RunTimer::Enter(State state) {
  state_ = state;
  if (state_ == State::kWalking) {
    // When already walking, this begins the current interval anew.
    ticks_.start();
  } else {
    ticks_.stop();
  }
}

}  // namespace ordalis
