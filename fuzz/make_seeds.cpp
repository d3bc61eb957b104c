// Writes forged photos into a folder, as seeds for the fuzzer: both byte
// orders, every field type, sub-IFDs, descriptions and the usual segments, and
// the forged worst cases under their own names.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/jpeg_builder.h"
#include "support/worst_cases.h"

using namespace ordalis;
using namespace ordalis::test;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: ordalis-fuzz-seeds FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  // A folder that already exists is accepted: seeds from an earlier run are overwritten under the
  // same names, and other files stay.
  std::filesystem::create_directories(folder);
  int n = 0;
  // The counter runs on across both byte orders: Intel gives seed0 to seed2, Motorola seed3 to
  // seed5, and the two files after the loop become seed6 and seed7.
  const auto write = [&](const std::string& bytes) {
    std::ofstream(folder / ("seed" + std::to_string(n++) + ".jpg"), std::ios::binary) << bytes;
  };
  for (const ByteOrder order : {ByteOrder::Intel, ByteOrder::Motorola}) {
    // Both follow the loop's byte order. A rational is two n32 values joined, so each half is
    // ordered by itself, as in 72/1.
    const auto n16 = [order](std::uint64_t v) { return Number(order, v, 2); };
    const auto n32 = [order](std::uint64_t v) { return Number(order, v, 4); };
    // The last number of a linking entry is a position in this vector: 0x8769 leads to 1, 0x8825
    // to 2 and 0xA005 to 3, so moving a directory means renumbering its links.
    std::vector<Ifd> ifds = {
        {{0x010F, 2, 6, "Maker\0"}, {0x0112, 3, 1, n16(6)}, {0x011A, 5, 1, n32(72) + n32(1)},
         {0x8769, 4, 1, "", {}, 1}, {0x8825, 4, 1, "", {}, 2}},
        {{0x9003, 2, 20, std::string("2009:09:05 12:34:56\0", 20)}, {0x9101, 7, 4, Bytes({1, 2, 3, 0})},
         {0x9286, 7, 16, std::string("ASCII\0\0\0comment\0", 16)}, {0x9204, 10, 1, n32(0xFFFFFFFF) + n32(3)},
         {0x9201, 11, 1, n32(0x3F800000)}, {0x9202, 12, 1, std::string(8, '\x3F')}, {0x9206, 9, 1, n32(0x80000000)},
         {0x9207, 8, 1, n16(0xFFFE)}, {0x9208, 6, 1, "\x04"}, {0xA005, 4, 1, "", {}, 3}, {0x1234, 13, 2, "zz"}},
        {{0x0000, 1, 4, Bytes({2, 2, 0, 0})}, {0x0002, 5, 3, std::string(24, '\x01')}, {0x001F, 2, 2, "x\0"}},
        {{0x0001, 2, 4, "R98\0"}, {0x0002, 7, 4, "0100"}},
    };
    write(ExifJpeg(order, ifds));
    write(Jpeg(JfifSegment() + ExifSegment(Tiff(order, ifds))));
    write(Jpeg(Segment(0xDB, std::string(65, '\x01')) + ExifSegment(Tiff(order, ifds))));
  }
  // Start marker and end marker with nothing between them.
  write(Bytes({0xFF, 0xD8, 0xFF, 0xD9}));
  write(Jpeg(JfifSegment()));
  for (const WorstCase& c : WorstCases()) {
    std::ofstream(folder / ("worst_" + std::string(c.name) + ".jpg"), std::ios::binary) << c.bytes;
  }
  return 0;
}
