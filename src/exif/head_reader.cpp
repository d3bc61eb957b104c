#include "exif/head_reader.h"

#include <algorithm>
#include <utility>

namespace ordalis {

HeadReader::HeadReader(std::vector<std::string> paths, ReadAheadLimits limits)
    : paths_(std::move(paths)),
      heads_(std::min(paths_.size(), static_cast<std::size_t>(std::max(limits.heads, 1)))),
      wakeAt_(std::min(heads_, static_cast<std::size_t>(std::max(limits.inFlight, 1)))),
      inFlight_(static_cast<std::size_t>(std::max(limits.inFlight, 1))),
      slots_(heads_) {
  const std::size_t threads = wakeAt_;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { ReadAhead(); });
}

HeadReader::~HeadReader() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  slotFreed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void HeadReader::ReadAhead() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // A path's slot is free once the path heads_ before it was let go.
    slotFreed_.wait(lock, [this] {
      return stopping_ || nextToRead_ == paths_.size() || nextToRead_ < released_ + heads_;
    });
    if (stopping_ || nextToRead_ == paths_.size()) return;
    ReadNext(lock);
  }
}

void HeadReader::ReadNext(std::unique_lock<std::mutex>& lock) {
  const std::size_t index = nextToRead_++;
  // With the last path taken, the threads still waiting have nothing left to do.
  if (nextToRead_ == paths_.size()) slotFreed_.notify_all();
  mostHeld_ = std::max(mostHeld_, static_cast<int>(nextToRead_ - released_));
  ++reading_;
  Slot& slot = slots_[index % heads_];
  slot.state = SlotState::kReading;
  lock.unlock();
  slot.head.Read(paths_[index]);
  lock.lock();
  --reading_;
  slot.state = SlotState::kRead;
  headRead_.notify_one();
}

const PhotoHead* HeadReader::Next() {
  std::unique_lock lock(mutex_);
  if (nextToHand_ > released_) {
    // The head handed out last is done with: its slot takes a later path.
    slots_[released_ % heads_].state = SlotState::kFree;
    released_ = nextToHand_;
    if (released_ + heads_ - nextToRead_ == wakeAt_) slotFreed_.notify_one();
  }
  if (nextToHand_ == paths_.size()) return nullptr;
  Slot& slot = slots_[nextToHand_ % heads_];
  if (nextToRead_ == nextToHand_ && reading_ < inFlight_) {
    // No thread has taken it yet (on a busy machine a woken thread may be slow
    // to run): read here rather than wait for one.
    ReadNext(lock);
  } else if (slot.state != SlotState::kRead) {
    // Waiting on the medium: every thread reads.
    slotFreed_.notify_all();
    headRead_.wait(lock, [&] { return slot.state == SlotState::kRead; });
  }
  ++nextToHand_;
  return &slot.head;
}

const std::string* HeadReader::Upcoming() const {
  const std::lock_guard lock(mutex_);
  return nextToHand_ < paths_.size() ? &paths_[nextToHand_] : nullptr;
}

int HeadReader::MostHeld() const {
  const std::lock_guard lock(mutex_);
  return mostHeld_;
}

}  // namespace ordalis
