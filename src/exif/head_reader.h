// Reads the heads of a list of photos ahead of their readings, several at once,
// and hands them out in the list's order, so that a reading finds its bytes
// already in memory instead of waiting on the medium for them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exif/photo_head.h"

namespace ordalis {

struct ReadAheadLimits {
  // Reads in flight at once: what a share, a disk's queue or a card reader
  // with a queue can overlap.
  int inFlight = 8;
  // Heads held at once, the one handed out included: the reader's whole
  // memory, heads times PhotoHead::kSize bytes. Only the reads in flight hold
  // a file open.
  int heads = 32;
};

class HeadReader {
 public:
  // Starts reading at once, from the first path on.
  explicit HeadReader(std::vector<std::string> paths, ReadAheadLimits limits = {});
  // Stops: waits only on the reads in flight.
  ~HeadReader();
  HeadReader(const HeadReader&) = delete;
  HeadReader& operator=(const HeadReader&) = delete;

  // The next path's head, in the list's order, waiting only while it is being
  // read; valid until the next call. None once every head was handed out.
  const PhotoHead* Next();
  // The path whose head Next hands out next; none once every head was handed out.
  const std::string* Upcoming() const;

  // The most heads held at any one time so far.
  int MostHeld() const;

 private:
  enum class SlotState { kFree, kReading, kRead };
  struct Slot {
    PhotoHead head;
    SlotState state = SlotState::kFree;
  };

  void ReadAhead();
  // Takes the next path to read and reads its head, the lock let go meanwhile.
  void ReadNext(std::unique_lock<std::mutex>& lock);

  const std::vector<std::string> paths_;
  const std::size_t heads_;
  // How many slots stand free before a sleeping thread is woken to fill them:
  // from the page cache a thread woken for each head would cost more than the
  // head's read.
  const std::size_t wakeAt_;
  const std::size_t inFlight_;
  std::vector<Slot> slots_;  // path i's head in slot i % heads_

  mutable std::mutex mutex_;
  // Each its own waiters, so that a head read wakes only the one who hands them
  // out, and a slot let go only one thread: a run of thousands of photos from
  // the page cache would otherwise spend its time waking threads for nothing.
  std::condition_variable slotFreed_;
  std::condition_variable headRead_;
  bool stopping_ = false;
  std::size_t nextToRead_ = 0;   // the next path a thread takes
  std::size_t nextToHand_ = 0;   // the next path Next hands out
  std::size_t released_ = 0;     // paths before it are let go
  std::size_t reading_ = 0;      // reads in flight
  int mostHeld_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace ordalis
