/*
 * Carries the quit signals from a handler to the event loop through a pipe. Handle writes one byte
 * for a signal, the notifier wakes on the read end, and Drain emits Received for each byte. The
 * pipe belongs to the whole process, so an object made while it is open takes nothing over.
 */
#include "toolkit/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace ordalis {
namespace {

constexpr std::array kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

// A handler may only do what is safe at any instant: it writes the signal's
// number into a pipe, which the event loop reads.
int gPipe[2] = {-1, -1};

void Handle(int signal) {
  // The write may change errno under the code that was interrupted.
  const int saved = errno;
  const char number = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t ignored = ::write(gPipe[1], &number, 1);
  errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
  // Non-blocking, so a full pipe cannot hang Handle and Drain's last read returns at once.
  if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
  struct sigaction action {};
  action.sa_handler = Handle;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals() {
  if (!notifier_) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // Handle is taken off before the pipe it writes to is closed.
  for (const int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
  notifier_.reset();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void QuitSignals::Drain() {
  char numbers[16];
  ssize_t got = 0;
  while ((got = ::read(gPipe[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < got; ++i) emit Received(numbers[i]);
  }
}

}  // namespace ordalis
