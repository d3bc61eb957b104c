// How every step of the backup room answers: what it made, or the Failure that
// stopped it. A Failure carries the cause the user reads, the system's error,
// which some callers act on (a name taken is tried again, a stop is no failure
// to report), and where it came from: the call and the path, taken at the call.
#pragma once

#include <cerrno>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "backup/cause.h"

namespace ordalis {

struct Failure {
  Cause cause = Cause::kOther;
  int error = 0;  // errno of the system call that failed; 0 when none did
  // The call that failed or refused ("openat", "renameat2"...), and the path it
  // was about; empty when unknown. Compared by their text.
  std::string_view call = {};
  std::string path = {};

  bool operator==(const Failure&) const = default;
};

// The failure a system call's error stands for.
inline Failure SystemFailure(int error, std::string_view call = {}, std::string path = {}) {
  return {CauseOf(std::error_code(error, std::generic_category())), error, call, std::move(path)};
}

// The failure of the system call that has just failed, on the entry name of the
// open folder at, or on the open file at itself when name is empty: called on
// the line right after it. errno is read before anything else may change it,
// and the path is then found through the descriptor.
Failure LastFailure(std::string_view call, int at, std::string_view name = {});
// The same, for a call given a path.
Failure LastFailure(std::string_view call, std::string_view path);

// The path of the open file fd, followed by "/" and name when name is given;
// name alone, or "?", when the system cannot tell.
std::string PathAt(int fd, std::string_view name = {});

// The cause a failure met during a save is told by (see CauseInSave), and, when
// that cause is of no known kind, the failure's one line written to the
// standard error, which a desktop session keeps in its journal. Called once
// for each failure, where the save takes it into its report, on the save's own
// threads.
Cause Told(const Failure& failure, DiskAtStart disk);

// That line, without its line end: the cause, the call, the path and the
// system's error by its text, name and number.
std::string JournalLine(const Failure& failure, Cause told);

// The failure as its line tells it, for tests' messages.
std::ostream& operator<<(std::ostream& out, const Failure& failure);

template <typename T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : state_(std::move(value)) {}
  Outcome(Failure failure) : state_(std::move(failure)) {}

  explicit operator bool() const { return std::holds_alternative<T>(state_); }
  // What was made; only when there is one.
  T& operator*() { return std::get<T>(state_); }
  const T& operator*() const { return std::get<T>(state_); }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }
  // What stopped it; only after a failure.
  const Failure& Why() const { return std::get<Failure>(state_); }

 private:
  std::variant<T, Failure> state_;
};

// A step that makes nothing: done, or the failure.
template <>
class [[nodiscard]] Outcome<void> {
 public:
  Outcome() = default;
  Outcome(Failure failure) : failure_(std::move(failure)) {}

  explicit operator bool() const { return !failure_; }
  const Failure& Why() const { return failure_.value(); }

 private:
  std::optional<Failure> failure_;
};

}  // namespace ordalis
