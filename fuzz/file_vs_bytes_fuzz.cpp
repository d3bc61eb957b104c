// libFuzzer target: any bytes, written to a file and read from there, plainly
// and through a head read ahead, must give exactly the reading of the same bytes
// held in memory: the same result, lines, item data and work spent.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "exif/photo_head.h"
#include "exif/read_exif.h"

namespace {

// One file for the whole run, rewritten for each input. It is unlinked at once
// and read through its descriptor's name, so that no run leaves it behind,
// however the fuzzer ends.
struct Scratch {
  int fd = -1;
  std::string path;
};

const Scratch& ScratchFile() {
  static const Scratch scratch = [] {
    char pattern[] = "/tmp/ordalis-fuzz-XXXXXX";
    Scratch s;
    s.fd = ::mkstemp(pattern);
    if (s.fd < 0) std::abort();
    ::unlink(pattern);
    s.path = "/proc/self/fd/" + std::to_string(s.fd);
    return s;
  }();
  return scratch;
}

[[noreturn]] void Differ(const char* how, const char* what, int line) {
  std::fprintf(stderr, "%s and bytes readings differ: %s (line %d)\n", how, what, line);
  std::abort();
}

void ExpectSame(const char* how, bool result, const ordalis::TextList& list, const ordalis::ReadingCost& cost,
                bool bytesResult, const ordalis::TextList& fromBytes, const ordalis::ReadingCost& bytesCost) {
  if (result != bytesResult) Differ(how, "result", -1);
  if (cost.work != bytesCost.work) Differ(how, "work", -1);
  if (cost.scanned != bytesCost.scanned) Differ(how, "scan", -1);
  if (list.ListCount() != fromBytes.ListCount()) Differ(how, "number of lines", -1);
  for (int i = 0; i < list.ListCount(); ++i) {
    if (list.List(i) != fromBytes.List(i)) Differ(how, "text", i);
    if (list.ItemData(i) != fromBytes.ItemData(i)) Differ(how, "item data", i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Scratch& scratch = ScratchFile();
  if (::ftruncate(scratch.fd, 0) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::pwrite(scratch.fd, bytes.data() + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  const std::string& path = scratch.path;

  ordalis::TextList fromFile;
  ordalis::TextList fromHead;
  ordalis::TextList fromBytes;
  ordalis::ReadingCost fileCost;
  ordalis::ReadingCost headCost;
  ordalis::ReadingCost bytesCost;
  static ordalis::PhotoHead head;
  head.Read(path);
  const bool fileResult = ordalis::ReadExif(path, fromFile, ".", fileCost);
  const bool headResult = ordalis::ReadExif(head, fromHead, ".", headCost);
  const bool bytesResult = ordalis::ReadExifBytes(bytes, fromBytes, ".", bytesCost);
  ExpectSame("file", fileResult, fromFile, fileCost, bytesResult, fromBytes, bytesCost);
  ExpectSame("head", headResult, fromHead, headCost, bytesResult, fromBytes, bytesCost);
  return 0;
}
