// Work handed from a maker to one thread of its own, which takes each item in
// order as it comes and places them a batch at a time: once a batch holds
// enough bytes or items, once its first item has waited long enough, or once
// no more will come, or by a time the batch before set, empty then if need be. The maker waits for room before making an item (what the
// filling batch and the items not yet taken hold stays within one batch's
// bounds) and while a batch holds the device; an exception of the taking or
// placing ends the thread, and the maker is told so rather than held.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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
    // The maker waits, its item made, while this many items or bytes are not
    // yet taken: a moment of a slow device's writing.
    std::size_t waiting = 8;
    std::int64_t waitingBytes = std::int64_t{1} << 20;
  };
  // Called on the batches' thread for each item in order, as it is taken.
  using Take = std::function<void(Item& item)>;
  // Called on the batches' thread for each batch, in order.
  using Place = std::function<void(std::vector<Item>& batch)>;

  Batches(Bounds bounds, Take take, Place place)
      : bounds_(bounds), take_(std::move(take)), place_(std::move(place)), thread_([this] { Serve(); }) {}
  ~Batches() {
    Finish();
    thread_.join();
  }
  Batches(const Batches&) = delete;
  Batches& operator=(const Batches&) = delete;

  // The maker's turn: returns once the filling batch has room for one more
  // item and no batch holds the device; false once no more will be taken.
  bool Begin() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return broken_ || finishing_ || (hold_ == Hold::kNone && HasRoom()); });
    if (broken_ || finishing_) return false;
    making_ = true;
    return true;
  }

  // Ends the maker's turn with its item, once few enough wait to be taken.
  // Dropped when no more will be taken.
  void Add(Item item, std::int64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
      return broken_ || (waiting_.size() < bounds_.waiting && waitingBytes_ < bounds_.waitingBytes);
    });
    making_ = false;
    changed_.notify_all();
    if (broken_) return;
    waiting_.push_back({std::move(item), bytes});
    waitingBytes_ += bytes;
  }

  // Ends the maker's turn with no item.
  void Abandon() {
    const std::lock_guard<std::mutex> lock(mutex_);
    making_ = false;
    changed_.notify_all();
  }

  // No more items; returns once every one is placed, or the thread has ended.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    finishing_ = true;
    making_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return broken_ || (waiting_.empty() && filling_.empty() && !placing_); });
  }

  // The bytes bound of the batches that end from now on.
  void SetBytes(std::int64_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    bounds_.bytes = bytes;
    changed_.notify_all();
  }

  // For Place only: the next batch placed by then at the latest, empty when
  // no item has come; none once Finish is called.
  void PlaceBy(Clock::time_point due) {
    const std::lock_guard<std::mutex> lock(mutex_);
    due_ = due;
  }

  // For Place only: the device to the batch being placed. Every item waiting
  // is taken, into the next batch, and the maker's turn awaited, a moment at
  // most, unless the batch is empty: a maker held up (a photo read slowly)
  // does not hold the batch back. The maker begins no item until Release.
  void Hold() {
    static constexpr auto kLongestWait = std::chrono::milliseconds(500);
    const auto deadline = Clock::now() + kLongestWait;
    std::unique_lock<std::mutex> lock(mutex_);
    hold_ = Hold::kWanted;
    while (true) {
      if (!waiting_.empty()) {
        TakeFront(lock);
        continue;
      }
      if (!making_ || placingEmpty_ || Clock::now() >= deadline) break;
      changed_.wait_until(lock, deadline);
    }
    hold_ = Hold::kHeld;
  }
  void Release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    hold_ = Hold::kNone;
    changed_.notify_all();
  }

 private:
  bool Full() const { return filling_.size() >= bounds_.items || fillingBytes_ >= bounds_.bytes; }
  bool HasRoom() const {
    return filling_.size() + waiting_.size() < bounds_.items && fillingBytes_ + waitingBytes_ < bounds_.bytes;
  }

  // The oldest item waiting, taken into the filling batch. It stays counted as
  // waiting while it is taken, so that the maker's room does not grow
  // meanwhile.
  void TakeFront(std::unique_lock<std::mutex>& lock) {
    Item& item = waiting_.front().item;
    lock.unlock();
    try {
      take_(item);
    } catch (...) {
      lock.lock();
      throw;
    }
    lock.lock();
    if (filling_.empty()) firstAt_ = placing_ ? Clock::now() : std::min(Clock::now(), placedAt_);
    fillingBytes_ += waiting_.front().bytes;
    filling_.push_back(std::move(item));
    waitingBytes_ -= waiting_.front().bytes;
    waiting_.pop_front();
    changed_.notify_all();
  }

  void Serve() {
    try {
      std::unique_lock<std::mutex> lock(mutex_);
      while (true) {
        while (Clock::now() < due_ && (filling_.empty() || (!Full() && Clock::now() < firstAt_ + bounds_.age))) {
          if (!waiting_.empty()) {
            TakeFront(lock);
          } else if (finishing_) {
            break;
          } else if (filling_.empty() && due_ == Clock::time_point::max()) {
            changed_.wait(lock);
          } else {
            changed_.wait_until(lock, std::min(due_, filling_.empty() ? due_ : firstAt_ + bounds_.age));
          }
        }
        // Finishing, and nothing left: a batch due by PlaceBy is no more needed.
        // Items still waiting, when the due time had passed, go with an empty
        // batch's hold and the batch after it.
        if (filling_.empty() && waiting_.empty() && (finishing_ || Clock::now() < due_)) return;
        due_ = Clock::time_point::max();
        placingEmpty_ = filling_.empty();
        std::vector<Item> batch = std::exchange(filling_, {});
        fillingBytes_ = 0;
        placing_ = true;
        changed_.notify_all();
        lock.unlock();
        place_(batch);
        batch.clear();
        lock.lock();
        placing_ = false;
        hold_ = Hold::kNone;
        placedAt_ = Clock::now();
        changed_.notify_all();
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      broken_ = true;
      hold_ = Hold::kNone;
      placing_ = false;
      changed_.notify_all();
    }
  }

  Bounds bounds_;
  const Take take_;
  const Place place_;
  std::mutex mutex_;
  std::condition_variable changed_;
  struct Waiting {
    Item item;
    std::int64_t bytes;
  };
  std::deque<Waiting> waiting_;  // made and not yet taken, oldest first
  std::int64_t waitingBytes_ = 0;
  std::vector<Item> filling_;
  std::int64_t fillingBytes_ = 0;
  // When the filling batch began to wait: its first item's taking, or, when
  // that came after the batch before it was placed, that placing: batches end
  // about every age while items keep coming, the time the first item of each
  // took to come included.
  Clock::time_point firstAt_;
  Clock::time_point placedAt_ = Clock::time_point::max();
  Clock::time_point due_ = Clock::time_point::max();  // see PlaceBy
  bool making_ = false;      // the maker's turn, from Begin to Add
  enum class Hold { kNone, kWanted, kHeld } hold_ = Hold::kNone;  // a batch's hold of the device
  bool placing_ = false;
  bool finishing_ = false;
  bool placingEmpty_ = false;  // the batch being placed came by PlaceBy with no item
  bool broken_ = false;      // the thread ended by an exception: nothing more is taken
  std::thread thread_;       // last: starts once everything it uses is made
};

}  // namespace ordalis
