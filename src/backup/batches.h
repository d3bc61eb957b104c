// Work handed from one thread to another in batches. Items go in one by one as
// they are made; a thread of its own takes them out together and places them,
// one batch at a time and in order, once a batch holds enough bytes or items,
// once its first item has waited long enough, or once no more will come. The
// maker of the items waits for room in the filling batch before making the
// next, so that about two batches exist at once: one being placed and one
// filling, with what was already on its way. Nothing here needs calling in a
// particular order to be safe: a batch is only ever taken whole by the one
// thread that places, and Finish may be called any number of times.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ordalis {

template <typename Item>
class Batches {
 public:
  using Clock = std::chrono::steady_clock;
  struct Bounds {
    std::int64_t bytes;     // a batch ends once it holds this many bytes,
    std::size_t items;      // or this many items,
    Clock::duration age;    // or once its first item has waited this long, or
                            // this long since the batch before it was placed
  };
  using Place = std::function<void(std::vector<Item>& batch)>;

  Batches(Bounds bounds, Place place)
      : bounds_(bounds), place_(std::move(place)), thread_([this] { Serve(); }) {}
  ~Batches() {
    Finish();
    thread_.join();
  }
  Batches(const Batches&) = delete;
  Batches& operator=(const Batches&) = delete;

  // Returns once the filling batch has room for more.
  void AwaitRoom() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !Full(); });
  }

  // Into the filling batch, at once, full or not. Not after Finish.
  void Add(Item item, std::int64_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (filling_.empty()) firstAt_ = placing_ ? Clock::now() : std::min(Clock::now(), placedAt_);
    filling_.push_back(std::move(item));
    fillingBytes_ += bytes;
    changed_.notify_all();
  }

  // The filling batch handed over as it is; returns once every batch is placed.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    finishing_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return filling_.empty() && !placing_; });
  }

  // The bytes bound of the batches that end from now on.
  void SetBytes(std::int64_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    bounds_.bytes = bytes;
    changed_.notify_all();
  }

 private:
  bool Full() const { return filling_.size() >= bounds_.items || fillingBytes_ >= bounds_.bytes; }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      while (!finishing_ && (filling_.empty() || (!Full() && Clock::now() < firstAt_ + bounds_.age))) {
        if (filling_.empty()) {
          changed_.wait(lock);
        } else {
          changed_.wait_until(lock, firstAt_ + bounds_.age);
        }
      }
      if (filling_.empty()) return;  // finishing, and nothing left
      std::vector<Item> batch = std::exchange(filling_, {});
      fillingBytes_ = 0;
      placing_ = true;
      changed_.notify_all();
      lock.unlock();
      place_(batch);
      batch.clear();
      lock.lock();
      placing_ = false;
      placedAt_ = Clock::now();
      changed_.notify_all();
    }
  }

  Bounds bounds_;
  const Place place_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Item> filling_;
  std::int64_t fillingBytes_ = 0;
  // When the filling batch began to wait: its first item's coming, or, when
  // that came after the batch before it was placed, that placing: batches end
  // about every age while items keep coming, the time the first item of each
  // took to come included.
  Clock::time_point firstAt_;
  Clock::time_point placedAt_ = Clock::time_point::max();
  bool placing_ = false;
  bool finishing_ = false;
  std::thread thread_;  // last: starts once everything it uses is made
};

}  // namespace ordalis
