#include "toolkit/run_timer.h"

namespace ordalis {

RunTimer::RunTimer(QObject* parent) : QObject(parent) {
  connect(&ticks_, &QTimer::timeout, this, &RunTimer::timeout);
}

void RunTimer::start() {
  on_ = true;
  ticks_.start();
}

void RunTimer::stop() {
  on_ = false;
  ticks_.stop();
}

void RunTimer::Rest() { ticks_.stop(); }

void RunTimer::Wake() {
  if (on_ && !ticks_.isActive()) ticks_.start();
}

}  // namespace ordalis
