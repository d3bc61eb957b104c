// Waiting on another thread with a deadline, so that a fault makes a test fail
// rather than hang. Standard library only.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace ordalis::test {

// Polls `done` every millisecond until it holds or `limit` has passed; its
// last answer.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace ordalis::test
