// How every step of the backup room answers: what it made, or the Failure that
// stopped it. A Failure carries the cause the user reads and, when a system call
// failed, the system's error, which some callers act on (a name taken is tried
// again, a stop is no failure to report).
#pragma once

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

#include "backup/cause.h"

namespace ordalis {

struct Failure {
  Cause cause = Cause::kOther;
  int error = 0;  // errno of the system call that failed; 0 when none did

  bool operator==(const Failure&) const = default;
};

// The failure a system call's error stands for.
inline Failure SystemFailure(int error) { return {CauseOf(std::error_code(error, std::generic_category())), error}; }

// The failure of the system call that has just failed: called on the line right
// after it, before anything else may change errno.
inline Failure LastFailure() { return SystemFailure(errno); }

template <typename T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : state_(std::move(value)) {}
  Outcome(Failure failure) : state_(failure) {}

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
  Outcome(Failure failure) : failure_(failure) {}

  explicit operator bool() const { return !failure_; }
  const Failure& Why() const { return failure_.value(); }

 private:
  std::optional<Failure> failure_;
};

}  // namespace ordalis
