// libFuzzer target: any bytes, read as a whole photo file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exif/read_exif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ordalis::TextList list;
  ordalis::ReadExifBytes(std::string_view(reinterpret_cast<const char*>(data), size), list, ".");
  return 0;
}
