// libFuzzer target: any bytes, written to a file and read from there, must give
// exactly the reading of the same bytes held in memory: the same result, lines,
// item data and work spent.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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

[[noreturn]] void Differ(const char* what, int line) {
  std::fprintf(stderr, "file and bytes readings differ: %s (line %d)\n", what, line);
  std::abort();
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
  ordalis::TextList fromBytes;
  ordalis::ReadingCost fileCost;
  ordalis::ReadingCost bytesCost;
  const bool fileResult = ordalis::ReadExif(path, fromFile, ".", fileCost);
  const bool bytesResult = ordalis::ReadExifBytes(bytes, fromBytes, ".", bytesCost);
  if (fileResult != bytesResult) Differ("result", -1);
  if (fileCost.work != bytesCost.work) Differ("work", -1);
  if (fromFile.ListCount() != fromBytes.ListCount()) Differ("number of lines", -1);
  for (int i = 0; i < fromFile.ListCount(); ++i) {
    if (fromFile.List(i) != fromBytes.List(i)) Differ("text", i);
    if (fromFile.ItemData(i) != fromBytes.ItemData(i)) Differ("item data", i);
  }
  return 0;
}
