// Forged JPEG files for the tests: a TIFF block laid out from IFDs of entries,
// wrapped in an Exif segment, with any other segments around it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "exif/bytes.h"

namespace ordalis::test {

// Bytes written as given: Bytes({0xFF, 0xD8}).
inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// A number of `width` bytes in the file's byte order.
inline std::string Number(ByteOrder order, std::uint64_t value, int width) {
  std::string bytes;
  for (int i = width - 1; i >= 0; --i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return OrderBytes(bytes, order);
}

struct Entry {
  Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::string value = {},
        std::optional<std::uint32_t> valueField = {}, int ifd = -1)
      : tag(tag), type(type), count(count), value(std::move(value)), valueField(valueField), ifd(ifd) {}

  std::uint16_t tag;
  std::uint16_t type;
  std::uint32_t count;
  // The value's bytes as they stand in the file: inline (padded to four bytes)
  // when they fit, else placed after the IFDs and pointed to.
  std::string value;
  // Replaces the value field with this number (an explicit offset, say).
  std::optional<std::uint32_t> valueField;
  // Points this entry at the IFD of that index (its value field gets its offset).
  int ifd;
};

using Ifd = std::vector<Entry>;

// A TIFF block: header, then the IFDs in order from offset 8, then the values
// that do not fit in their entries. IFD 0 is IFD0; the others are reached only
// through entries that point to them.
inline std::string Tiff(ByteOrder order, const std::vector<Ifd>& ifds, std::string_view magic = {}) {
  std::vector<std::uint32_t> offsets;
  std::uint32_t at = 8;
  for (const Ifd& ifd : ifds) {
    offsets.push_back(at);
    at += 2 + 12 * static_cast<std::uint32_t>(ifd.size()) + 4;
  }
  std::string data;
  std::string tiff = magic.empty() ? std::string(order == ByteOrder::Intel ? "II" : "MM") : std::string(magic);
  tiff += Number(order, 42, 2) + Number(order, 8, 4);
  for (const Ifd& ifd : ifds) {
    tiff += Number(order, ifd.size(), 2);
    for (const Entry& e : ifd) {
      tiff += Number(order, e.tag, 2) + Number(order, e.type, 2) + Number(order, e.count, 4);
      if (e.ifd >= 0) {
        tiff += Number(order, offsets[static_cast<std::size_t>(e.ifd)], 4);
      } else if (e.valueField) {
        tiff += Number(order, *e.valueField, 4);
      } else if (e.value.size() <= 4) {
        tiff += e.value + std::string(4 - e.value.size(), '\0');
      } else {
        tiff += Number(order, at + data.size(), 4);
        data += e.value;
      }
    }
    tiff += Number(order, 0, 4);  // next IFD: never read
  }
  return tiff + data;
}

// A segment of marker FF <marker> holding payload, its length in front.
inline std::string Segment(int marker, std::string_view payload) {
  const std::size_t length = payload.size() + 2;
  return Bytes({0xFF, marker, static_cast<int>(length >> 8), static_cast<int>(length & 0xFF)}) + std::string(payload);
}

inline std::string ExifSegment(std::string_view tiff) {
  return Segment(0xE1, std::string("Exif\0\0", 6) + std::string(tiff));
}

inline std::string JfifSegment() { return Segment(0xE0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14)); }

// A whole file: start of image, the segments, a start of scan with a little
// image data, end of image.
inline std::string Jpeg(std::string_view segments) {
  return Bytes({0xFF, 0xD8}) + std::string(segments) + Segment(0xDA, std::string(10, '\x11')) +
         std::string(32, '\x55') + Bytes({0xFF, 0xD9});
}

inline std::string ExifJpeg(ByteOrder order, const std::vector<Ifd>& ifds) {
  return Jpeg(ExifSegment(Tiff(order, ifds)));
}

}  // namespace ordalis::test
