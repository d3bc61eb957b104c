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

  const std::vector<std::string> paths_;
  const std::size_t heads_;
  std::vector<Slot> slots_;  // path i's head in slot i % heads_

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::size_t nextToRead_ = 0;   // the next path a thread takes
  std::size_t nextToHand_ = 0;   // the next path Next hands out
  std::size_t released_ = 0;     // paths before it are let go
  int mostHeld_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace ordalis
