/*
 * Appends lines end to end in one buffer and records where each begins, so a view returned by List
 * holds only until the next AddItem or Clear.
 */
#include "exif/text_list.h"

namespace ordalis {

void TextList::Clear() {
  text_.clear();
  items_.clear();
}

int TextList::AddItem(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  // Must precede the append: the buffer's size is still the new line's start.
  items_.push_back({text_.size(), text.size(), 0});
  text_.append(text);
  return static_cast<int>(items_.size() - 1);
}

std::string_view TextList::List(int index) const {
  if (!Holds(index)) return {};
  const Item& item = items_[static_cast<std::size_t>(index)];
  return std::string_view(text_).substr(item.begin, item.size);
}

std::int32_t TextList::ItemData(int index) const {
  return Holds(index) ? items_[static_cast<std::size_t>(index)].data : 0;
}

void TextList::SetItemData(int index, std::int32_t data) {
  if (Holds(index)) items_[static_cast<std::size_t>(index)].data = data;
}

}  // namespace ordalis
