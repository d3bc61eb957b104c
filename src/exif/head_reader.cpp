#include "exif/head_reader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "exif/read_exif.h"

namespace ordalis {
namespace {

enum class SlotState { kFree, kReading, kRead };

std::atomic<int> gThreads{0};

using Clock = std::chrono::steady_clock;

// Reads that wait this long on average wait on a round trip or on a queue,
// never on the page cache: only then may more reads at once help.
constexpr Clock::duration kLongRead = std::chrono::milliseconds(2);

// How many reads in flight the medium wants, found once per reader. Where the
// reads wait long, it tries twice as many, and keeps them only where the heads
// then come at least a quarter faster: a share that answers each request after
// a round trip does; a disk or a card reader whose reads wait in its own queue
// does not, and goes back. Each measure spans four rounds of reads, after the
// reads begun before it have ended.
class InFlightTuner {
 public:
  InFlightTuner(std::size_t start, std::size_t most) : now_(start), most_(most), settledAt_(2 * start) {}

  // A read ended at `at`, after waiting `took`: the reads in flight from now.
  std::size_t Ended(Clock::time_point at, Clock::duration took) {
    ++ended_;
    if (done_ || ended_ < settledAt_) return now_;
    if (!measuring_) {
      measuring_ = true;
      from_ = ended_;
      start_ = at;
      waited_ = {};
      return now_;
    }
    waited_ += took;
    const std::size_t count = ended_ - from_;
    if (count < 4 * now_) return now_;
    measuring_ = false;
    const std::chrono::duration<double> spent = at - start_ + Clock::duration(1);
    const double rate = static_cast<double>(count) / spent.count();
    if (tried_ != 0) {
      if (rate < 1.25 * rate_) {
        now_ = tried_;
        done_ = true;
        return now_;
      }
    } else if (waited_ / count < kLongRead) {
      done_ = true;
      return now_;
    }
    if (now_ >= most_) {
      done_ = true;
      return now_;
    }
    rate_ = rate;
    tried_ = now_;
    now_ = std::min(2 * now_, most_);
    settledAt_ = ended_ + tried_;
    return now_;
  }

 private:
  std::size_t now_;
  const std::size_t most_;
  std::size_t settledAt_;   // reads ended before a measure begins
  std::size_t ended_ = 0;
  bool done_ = false;
  bool measuring_ = false;
  std::size_t from_ = 0;    // reads ended when the measure began
  Clock::time_point start_;
  Clock::duration waited_{};
  std::size_t tried_ = 0;   // the number before the one being tried; 0 before any try
  double rate_ = 0;         // heads a second with it
};

}  // namespace

// Everything the threads use: each thread holds it, so that a reader destroyed
// while a read is held leaves the read its slot, and the rest is freed.
struct HeadReader::Shared {
  struct Slot {
    Photo photo;
    SlotState state = SlotState::kFree;
  };

  Shared(std::vector<std::string> paths, ReadAheadLimits limits, std::optional<std::string> separator,
         ReadHead readHead)
      : paths(std::move(paths)),
        heads(std::min(this->paths.size(), static_cast<std::size_t>(std::max(limits.heads, 1)))),
        wakeAt(std::min(heads, static_cast<std::size_t>(std::max(limits.inFlight, 1)))),
        inFlight(wakeAt),
        tuner(wakeAt,
              std::max(wakeAt, std::min(heads, static_cast<std::size_t>(std::max(limits.mostInFlight, 1))))),
        separator(std::move(separator)),
        readHead(std::move(readHead)),
        onCaller(limits.warmOnCaller),
        slots(heads) {}

  void ReadAhead();
  // Takes the next path to read and reads it, the lock let go meanwhile.
  void ReadNext(std::unique_lock<std::mutex>& lock);
  // Reads path's head into head, by readHead where given; true where it may
  // have waited on the medium (a stand-in read is counted so).
  bool ReadHeadOf(PhotoHead& head, const std::string& path) const;
  // Reads the next path into callerHead and hands it out, no thread started.
  const PhotoHead* ReadOnCaller();
  // The photo handed out last is done with: its slot takes a later path.
  void ReleaseHanded();

  std::vector<std::string> paths;
  const std::size_t heads;
  // How many slots stand free before a sleeping thread is woken to fill them:
  // from the page cache a thread woken for each head would cost more than the
  // head's read.
  const std::size_t wakeAt;
  // Reads in flight now: the threads the owner starts, past which a thread
  // ends. Written under the lock; the owner reads it to start threads without it.
  std::atomic<std::size_t> inFlight;
  InFlightTuner tuner;
  const std::optional<std::string> separator;
  const ReadHead readHead;
  // Next() reads alone, into a head of its own, until a head does not come
  // from memory: one room reused, where the slots' would each be touched anew.
  bool onCaller;  // touched by the reader's owner alone
  PhotoHead callerHead;
  std::vector<Slot> slots;  // path i's photo in slot i % heads

  std::mutex mutex;
  // Each its own waiters, so that a head read wakes only the one who hands them
  // out, and a slot let go only one thread: a run of thousands of photos from
  // the page cache would otherwise spend its time waking threads for nothing.
  std::condition_variable slotFreed;
  std::condition_variable headRead;
  bool stopping = false;
  std::size_t nextToRead = 0;  // the next path a thread takes
  std::size_t nextToHand = 0;  // the next path handed out
  std::size_t released = 0;    // paths before it are let go
  std::size_t reading = 0;     // reads in flight
  int mostHeld = 0;
  std::size_t threads = 0;  // started; touched by the reader's owner alone
  std::size_t running = 0;  // threads reading ahead
};

void HeadReader::Shared::ReadAhead() {
  std::unique_lock lock(mutex);
  ++running;
  for (;;) {
    // A path's slot is free once the path heads before it was let go.
    slotFreed.wait(lock, [this] { return stopping || nextToRead == paths.size() || nextToRead < released + heads; });
    // Past the reads in flight the medium wants, a thread ends.
    if (stopping || nextToRead == paths.size() || running > inFlight) break;
    ReadNext(lock);
  }
  --running;
}

void HeadReader::Shared::ReadNext(std::unique_lock<std::mutex>& lock) {
  const std::size_t index = nextToRead++;
  // With the last path taken, the threads still waiting have nothing left to do.
  if (nextToRead == paths.size()) slotFreed.notify_all();
  mostHeld = std::max(mostHeld, static_cast<int>(nextToRead - released));
  ++reading;
  Slot& slot = slots[index % heads];
  slot.state = SlotState::kReading;
  // A failure here, as any other of the read, is the photo's alone: it reads as
  // a file that cannot be opened, and the run goes on.
  bool failed = false;
  std::string path;
  try {
    path = paths[index];
  } catch (...) {
    failed = true;
  }
  lock.unlock();
  const Clock::time_point start = Clock::now();
  Clock::time_point end = start;
  if (!failed) {
    try {
      ReadHeadOf(slot.photo.head, path);
      end = Clock::now();
      if (separator) ReadExif(slot.photo.head, slot.photo.metadata, *separator);
    } catch (...) {
      failed = true;
    }
  }
  if (failed) {
    slot.photo.head = PhotoHead();
    slot.photo.metadata.Clear();
  }
  lock.lock();
  // More threads start at the owner's next call; fewer, as each ends its read.
  inFlight = tuner.Ended(end, end - start);
  --reading;
  slot.state = SlotState::kRead;
  headRead.notify_one();
}

bool HeadReader::Shared::ReadHeadOf(PhotoHead& head, const std::string& path) const {
  if (readHead) {
    readHead(head, path);
    return true;
  }
  head.Read(path);
  return !head.FromMemory();
}

const PhotoHead* HeadReader::Shared::ReadOnCaller() {
  // No thread runs yet: nothing here waits on the lock.
  const std::lock_guard lock(mutex);
  ReleaseHanded();
  if (nextToHand == paths.size()) return nullptr;
  bool cold = true;
  try {
    cold = ReadHeadOf(callerHead, paths[nextToHand]);
  } catch (...) {
    callerHead = PhotoHead();
  }
  nextToRead = ++nextToHand;
  released = nextToHand;
  mostHeld = std::max(mostHeld, 1);
  // From here the medium is waited on: the threads read ahead of the caller.
  if (cold) onCaller = false;
  return &callerHead;
}

void HeadReader::Shared::ReleaseHanded() {
  if (nextToHand == released) return;
  slots[released % heads].state = SlotState::kFree;
  released = nextToHand;
  if (released + heads - nextToRead == wakeAt) slotFreed.notify_one();
}

HeadReader::HeadReader(std::vector<std::string> paths, ReadAheadLimits limits,
                       std::optional<std::string> readWithSeparator, ReadHead readHead)
    : shared_(std::make_shared<Shared>(std::move(paths), limits, std::move(readWithSeparator),
                                       std::move(readHead))) {
  if (!shared_->onCaller) StartThreads();
}

HeadReader::~HeadReader() {
  Shared& s = *shared_;
  {
    const std::lock_guard lock(s.mutex);
    s.stopping = true;
    // A held read keeps its own slot; the rest is let go now, not once the
    // device answers.
    for (Shared::Slot& slot : s.slots) {
      if (slot.state != SlotState::kReading) slot.photo = Photo();
    }
    std::vector<std::string>().swap(s.paths);
  }
  s.slotFreed.notify_all();
}

void HeadReader::StartThreads() {
  Shared& s = *shared_;
  while (s.threads < s.inFlight.load()) {
    if (gThreads.fetch_add(1) >= kMostThreads) {
      gThreads.fetch_sub(1);
      return;
    }
    try {
      std::thread([shared = shared_]() mutable {
        shared->ReadAhead();
        shared.reset();
        gThreads.fetch_sub(1);
      }).detach();
    } catch (...) {
      // The system has no thread to give now: fewer threads read, and the next
      // call asks again.
      gThreads.fetch_sub(1);
      return;
    }
    ++s.threads;
  }
}

const HeadReader::Photo* HeadReader::TryNext() {
  shared_->onCaller = false;
  StartThreads();
  Shared& s = *shared_;
  const std::lock_guard lock(s.mutex);
  s.ReleaseHanded();
  if (s.nextToHand == s.paths.size()) return nullptr;
  Shared::Slot& slot = s.slots[s.nextToHand % s.heads];
  if (slot.state != SlotState::kRead) {
    // Not taken yet: every thread reads. Taken, it is on its way, and waking
    // the threads again at every look would only cost them their turn.
    if (s.nextToRead <= s.nextToHand) s.slotFreed.notify_all();
    return nullptr;
  }
  ++s.nextToHand;
  return &slot.photo;
}

const PhotoHead* HeadReader::Next() {
  Shared& s = *shared_;
  if (s.onCaller) {
    const PhotoHead* head = s.ReadOnCaller();
    if (!s.onCaller) StartThreads();
    return head;
  }
  StartThreads();
  std::unique_lock lock(s.mutex);
  s.ReleaseHanded();
  if (s.nextToHand == s.paths.size()) return nullptr;
  Shared::Slot& slot = s.slots[s.nextToHand % s.heads];
  if (s.nextToRead == s.nextToHand && s.reading < s.inFlight) {
    // No thread has taken it yet (on a busy machine a woken thread may be slow
    // to run, and none may have been given): read here rather than wait for one.
    s.ReadNext(lock);
  } else if (slot.state != SlotState::kRead) {
    s.slotFreed.notify_all();
    s.headRead.wait(lock, [&] { return slot.state == SlotState::kRead; });
  }
  ++s.nextToHand;
  return &slot.photo.head;
}

const std::string* HeadReader::Upcoming() const {
  const Shared& s = *shared_;
  const std::lock_guard lock(shared_->mutex);
  return s.nextToHand < s.paths.size() ? &s.paths[s.nextToHand] : nullptr;
}

int HeadReader::MostHeld() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->mostHeld;
}

}  // namespace ordalis
