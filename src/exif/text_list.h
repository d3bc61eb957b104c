// An ordered list of text lines with a signed 32-bit item data each: the metadata
// list of the reader and the window's hidden lists. A line is kept up to its first NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ordalis {

class TextList {
 public:
  void Clear();
  // Appends a line (cut at its first NUL byte) with item data 0; returns its index.
  int AddItem(std::string_view text);
  int ListCount() const { return static_cast<int>(items_.size()); }
  // The line at index, or an empty text for an index outside the list.
  std::string_view List(int index) const;
  std::int32_t ItemData(int index) const;
  void SetItemData(int index, std::int32_t data);
  // Bytes held by all lines together.
  std::size_t TextBytes() const { return text_.size(); }

 private:
  struct Item {
    std::size_t begin;
    std::size_t size;
    std::int32_t data;
  };
  bool Holds(int index) const { return index >= 0 && static_cast<std::size_t>(index) < items_.size(); }

  // All lines live in one buffer, so that emptying and refilling the list for
  // every photo of a folder allocates nothing once the buffer has grown.
  std::string text_;
  std::vector<Item> items_;
};

}  // namespace ordalis
