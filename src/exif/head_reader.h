// Reads the heads of a list of photos ahead of their readings, several at once,
// and hands them out in the list's order, so that a reading finds its bytes
// already in memory instead of waiting on the medium for them. Its threads are
// let go rather than waited for: one held by a device ends when the device answers.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exif/photo_head.h"
#include "exif/text_list.h"

namespace ordalis {

struct ReadAheadLimits {
  // Reads in flight at once to begin with: what a disk's queue or a card
  // reader with a queue can overlap. A disk reads fastest with 16 (32 cost it a
  // fifth more); a medium that takes one request at a time loses nothing by them.
  int inFlight = 16;
  // Heads held at once, the one handed out included: the reader's whole
  // memory, heads times PhotoHead::kSize bytes, 4 MiB by default. Only the
  // reads in flight hold a file open.
  int heads = 64;
  // Reads in flight at most, within the heads. Where the reads wait long, the
  // reader tries twice as many, and keeps them where the heads then come
  // faster, up to this: a share at 2 ms a request gives 1,000 heads in 0.34 s
  // with 32, 0.57 s with 16, where a disk or a card reader gains nothing.
  int mostInFlight = 32;
  // For a caller that waits for each head anyway, never for a window: Next()
  // reads on the caller's own thread while the page cache holds all that each
  // reading needs, and the threads start at the first head it does not. From
  // memory, handing heads between threads costs more than reading them.
  bool warmOnCaller = false;
};

class HeadReader {
 public:
  // One path's head, and its metadata list when the reader was asked to read it
  // too: never empty then, but where the reading itself failed.
  struct Photo {
    PhotoHead head;
    TextList metadata;
  };
  // How one head is read: PhotoHead::Read, or a test's stand-in that holds it.
  using ReadHead = std::function<void(PhotoHead& head, const std::string& path)>;

  // Reader threads in the whole process, those of readers already destroyed
  // and still held by a device included: past it a reader reads with fewer
  // threads, or waits for one to end before it reads at all.
  static constexpr int kMostThreads = 64;

  // Starts reading at once, from the first path on, unless warmOnCaller. With
  // a decimal separator, each head is also read by ReadExif on the reader's threads.
  explicit HeadReader(std::vector<std::string> paths, ReadAheadLimits limits = {},
                      std::optional<std::string> readWithSeparator = std::nullopt,
                      ReadHead readHead = {});
  // Stops at once: the reads in flight end alone, on threads that own what they use.
  ~HeadReader();
  HeadReader(const HeadReader&) = delete;
  HeadReader& operator=(const HeadReader&) = delete;

  // The next path's photo, in the list's order, if it is already read; valid
  // until the next call. None while it is being read, or once every photo was
  // handed out (Upcoming tells which).
  const Photo* TryNext();
  // The same, waiting while the next head is being read: for readers that have
  // nothing else to do meanwhile.
  const PhotoHead* Next();
  // The path whose head is handed out next; none once every head was handed out.
  const std::string* Upcoming() const;

  // The most heads held at any one time so far.
  int MostHeld() const;

 private:
  struct Shared;

  void StartThreads();

  std::shared_ptr<Shared> shared_;
};

}  // namespace ordalis
