#include "exif/read_exif.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "exif/bytes.h"
#include "exif/decode.h"
#include "exif/describe.h"
#include "exif/digits.h"
#include "exif/file_head.h"
#include "exif/photo_head.h"
#include "exif/reading_bounds.h"
#include "exif/tag_names.h"

namespace ordalis {
namespace {

constexpr std::string_view kExifIdentifier{"Exif\0\0", 6};
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::int32_t kAscii = 2;
constexpr std::int32_t kUndefined = 7;
constexpr std::int32_t kUserCommentSize = 65536;

// Tags of the dictionary that IFD0 and the Exif IFD share.
constexpr std::uint16_t kExifPointerTag = 0x8769;
constexpr std::uint16_t kGpsPointerTag = 0x8825;
constexpr std::uint16_t kInteropPointerTag = 0xA005;
constexpr std::uint16_t kUserCommentTag = 0x9286;

// The whole file held in memory, read the same way as a file on disk.
struct MemoryFile {
  std::string_view bytes;
  std::string_view Read(std::int64_t offset, std::size_t length) const {
    return Cut(bytes, offset, static_cast<std::int64_t>(length)).value_or(std::string_view{});
  }
};

// A photo's head in memory, read the same way as its file: past the head, the
// rest comes from the file opened again and read through a window as FileHead
// reads it. A file that moved since its head was read is not mixed with that
// head, nor one whose identity was not taken with it: the reading gives up,
// stale, and is made again from the file alone.
class HeadFile {
 public:
  HeadFile(const PhotoHead& head, char* window) : head_(head), window_(window) {}

  bool Stale() const { return stale_; }

  std::string_view Read(std::int64_t offset, std::size_t length) {
    if (stale_ || offset < 0) return {};
    const std::string_view bytes = head_.Bytes();
    const auto capped = static_cast<std::int64_t>(std::min(length, FileHead::kWindowCapacity));
    if (head_.Whole() || offset + capped <= static_cast<std::int64_t>(bytes.size())) {
      return Cut(bytes, offset, capped).value_or(std::string_view{});
    }
    const std::optional<FileIdentity>& identity = head_.Identity();
    if (!identity) {
      stale_ = true;
      return {};
    }
    if (offset >= identity->size) return {};
    const std::int64_t want = std::min(capped, identity->size - offset);
    if (offset + want <= static_cast<std::int64_t>(bytes.size())) {
      return bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(want));
    }
    if (!rest_) {
      rest_.emplace(head_.Path(), window_);
      if (!rest_->IsOpen() || rest_->Identity() != *identity) {
        stale_ = true;
        return {};
      }
    }
    return rest_->Read(offset, length);
  }

 private:
  const PhotoHead& head_;
  char* window_;
  std::optional<FileHead> rest_;
  bool stale_ = false;
};

// Bytes of an entry, fewer or none where the entry itself was cut short.
std::string_view Field(std::string_view entry, std::size_t from, std::size_t length) {
  return from < entry.size() ? entry.substr(from, length) : std::string_view{};
}

// The number a sub-IFD pointer's value text denotes: a hex number text or an
// integer text, within signed 32 bits; none for any other text. Hex digits
// count in upper case only, as the reader writes them.
std::optional<std::int32_t> PointerNumber(std::string_view text) {
  std::int64_t number = 0;
  if (text.starts_with("&H")) {
    const std::string_view digits = text.substr(2);
    if (digits.find_first_of("abcdef") != std::string_view::npos) return std::nullopt;
    const auto hex = HexNumber(digits);
    if (!hex) return std::nullopt;
    number = *hex;
  } else {
    const bool negative = text.starts_with('-');
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    for (const char c : digits) {
      if (!IsDigit(c)) return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (negative) number = -number;
  }
  if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(number);
}

// One walk of the IFDs of a TIFF block. Every working value carries over from
// entry to entry, so that a step that fails leaves the value of the entry before.
class IfdWalk {
 public:
  IfdWalk(std::string_view block, ByteOrder order, std::string_view separator, TextList& list, std::int64_t& work)
      : block_(block), order_(order), separator_(separator), list_(list), work_(work) {}

  // False when a bound stopped the walk before its end.
  bool Run() {
    std::int32_t offset = 0;
    if (const auto bytes = Cut(block_, 4, 4)) {
      if (const auto ifd0 = OrderedInt32(*bytes, order_)) offset = *ifd0;
    }
    int kind = 0;
    MarkWalked(offset);
    for (;;) {
      if (!WalkIfd(offset, kind)) return false;
      if (!NextIfd(offset, kind)) return true;
    }
  }

 private:
  enum Slot { kExifSlot = 0, kGpsSlot = 1, kInteropSlot = 2 };

  bool NextIfd(std::int32_t& offset, int& kind) {
    for (int slot = kExifSlot; slot <= kInteropSlot; ++slot) {
      const std::int32_t next = slots_[slot];
      if (next == 0) continue;
      slots_[slot] = 0;
      if (!MarkWalked(next)) continue;
      offset = next;
      kind = slot;  // the Exif IFD shares IFD0's dictionary, kind 0
      return true;
    }
    return false;
  }

  // False when the IFD at offset was walked already in this reading. Usual files
  // walk four IFDs: a short array serves them, a set takes over for hostile chains.
  bool MarkWalked(std::int32_t offset) {
    if (walkedSet_.empty()) {
      const auto end = recentWalks_.begin() + static_cast<std::ptrdiff_t>(recentCount_);
      if (std::find(recentWalks_.begin(), end, offset) != end) return false;
      if (recentCount_ < recentWalks_.size()) {
        recentWalks_[recentCount_++] = offset;
        return true;
      }
      walkedSet_.insert(recentWalks_.begin(), recentWalks_.end());
    }
    return walkedSet_.insert(offset).second;
  }

  bool WalkIfd(std::int32_t offset, int kind) {
    if (const auto bytes = Cut(block_, offset, 2)) {
      if (const auto count = OrderedInt32(*bytes, order_)) entryCount_ = *count;
    }
    for (std::int64_t i = 0; i < entryCount_; ++i) {
      if (work_ > kWorkBudget) return false;
      work_ += kEntryWork;
      const std::int64_t position = std::int64_t{offset} + 2 + 12 * i;
      if (position <= std::numeric_limits<std::int32_t>::max()) {
        if (const auto bytes = Cut(block_, position, 12)) entry_ = *bytes;
      }
      WalkEntry(kind);
    }
    return true;
  }

  // The slot of the IFD a pointer tag leads to; none for any other tag, and for
  // every tag of the GPS and Interoperability IFDs, whose dictionaries hold no pointer.
  static std::optional<int> PointerSlot(int kind, std::optional<std::uint16_t> key) {
    if (kind != kExifSlot || !key) return std::nullopt;
    switch (*key) {
      case kExifPointerTag: return kExifSlot;
      case kGpsPointerTag: return kGpsSlot;
      case kInteropPointerTag: return kInteropSlot;
      default: return std::nullopt;
    }
  }

  std::string_view Label(int kind, std::string_view tagBytes) {
    switch (kind) {
      case 1: return GpsTagName(tagBytes, describe_);
      case 2: return InteropTagName(tagBytes, describe_);
      default: return ExifTagName(tagBytes, describe_);
    }
  }

  // DecodeValue, with the price of the number it writes for the real types.
  std::optional<std::string> Decode(std::string_view bytes) {
    if (WritesRealNumber(fieldType_)) work_ += kNumberWork;
    return DecodeValue(fieldType_, bytes, order_, separator_);
  }

  // A step that fails leaves the value text as it was; its bytes in and out are
  // counted all the same.
  void SetValueText(std::size_t bytesIn, std::optional<std::string> text) {
    work_ += static_cast<std::int64_t>(bytesIn + (text ? text->size() : 0));
    if (!text) return;
    ownText_ = std::move(*text);
    valueText_ = ownText_;
  }

  void WalkEntry(int kind) {
    const std::string_view tag = Field(entry_, 0, 2);
    tagSize_ = tag.size();
    tag.copy(tag_.data(), tag.size());
    if (order_ == ByteOrder::Intel) std::reverse(tag_.begin(), tag_.begin() + static_cast<std::ptrdiff_t>(tagSize_));
    const std::string_view tagBytes(tag_.data(), tagSize_);
    const std::string_view label = Label(kind, tagBytes);
    const auto key = TagKey(tagBytes);
    if (const auto type = OrderedInt32(Field(entry_, 2, 2), order_)) fieldType_ = *type;
    if (const auto count = OrderedInt32(Field(entry_, 4, 4), order_)) count_ = *count;
    const std::int64_t size = std::int64_t{TypeUnitSize(fieldType_)} * count_;
    if (size <= std::numeric_limits<std::int32_t>::max()) entrySize_ = static_cast<std::int32_t>(size);

    const std::string_view valueField = Field(entry_, 8, 4);
    const bool textual = fieldType_ == kAscii || fieldType_ == kUndefined;
    if (entrySize_ > 4) {
      if (kind == kExifSlot && key == kUserCommentTag) entrySize_ = kUserCommentSize;
      if (const auto valueOffset = OrderedInt32(valueField, order_)) {
        const std::string_view bytes = Cut(block_, *valueOffset, entrySize_).value_or(std::string_view{});
        // A text is its own bytes: left in the block, where it stays for the whole
        // walk, rather than copied (a user comment runs to the end of the block).
        if (textual) {
          valueText_ = bytes;
          work_ += 2 * static_cast<std::int64_t>(bytes.size());
        } else {
          SetValueText(bytes.size(), Decode(bytes));
        }
      }
    } else {
      const std::string_view stored = valueField.substr(0, static_cast<std::size_t>(entrySize_));
      SetValueText(stored.size(), Decode(textual ? std::string(stored) : OrderBytes(stored, order_)));
    }
    if (describe_) {
      // A description may read a number back from the text.
      work_ += kNumberWork;
      SetValueText(valueText_.size(), DescribeValue(tagBytes, valueText_, separator_));
    }

    if (const auto slot = PointerSlot(kind, key)) {
      const std::string raw = OrderBytes(valueField.substr(0, static_cast<std::size_t>(std::min(entrySize_, 4))), order_);
      if (const auto text = Decode(raw)) {
        if (const auto pointer = PointerNumber(*text)) slots_[*slot] = *pointer;
      }
      return;
    }

    line_.assign(label).append(" = ").append(valueText_.substr(0, valueText_.find('\0')));
    work_ += static_cast<std::int64_t>(line_.size());
    const int index = list_.AddItem(line_);
    if (const auto number = Int32Of(tagBytes)) list_.SetItemData(index, *number);
  }

  const std::string_view block_;
  const ByteOrder order_;
  const std::string_view separator_;
  TextList& list_;
  std::int64_t& work_;

  std::array<std::int32_t, 3> slots_{};
  std::array<std::int32_t, 16> recentWalks_{};
  std::size_t recentCount_ = 0;
  std::set<std::int32_t> walkedSet_;

  std::string_view entry_;  // into the block, which outlives the walk
  std::int32_t entryCount_ = 0;
  std::array<char, 2> tag_{};  // the tag bytes in big-endian order, tagSize_ of them
  std::size_t tagSize_ = 0;
  bool describe_ = false;
  std::int32_t fieldType_ = 0;
  std::int32_t count_ = 0;
  std::int32_t entrySize_ = 0;
  std::string_view valueText_;  // into the block, or into ownText_
  std::string ownText_;
  std::string line_;
};

bool Report(TextList& list, std::string_view line) {
  list.AddItem(line);
  return false;
}

bool IsApplicationSegment(std::uint8_t first, std::uint8_t second) { return first == 0xFF && (second & 0xF0) == 0xE0; }

template <typename Source>
bool ReadFrom(Source& file, TextList& list, std::string_view separator, ReadingCost& cost) {
  list.Clear();
  if (file.Read(0, 3) != std::string_view("\xFF\xD8\xFF", 3)) return Report(list, kNotJpeg);

  // Segments are stepped over by their lengths up to the first application
  // segment that carries the Exif identifier; the image data starts at SOS.
  bool metApplicationSegment = false;
  // A byte other than FF cannot begin a marker: the chain is broken there.
  for (std::int64_t marker = 2; marker <= kMaxScanDistance;) {
    cost.scanned = marker;
    const std::string_view markerBytes = file.Read(marker, 2);
    if (markerBytes.size() < 2) break;
    const auto first = static_cast<std::uint8_t>(markerBytes[0]);
    const auto second = static_cast<std::uint8_t>(markerBytes[1]);
    if (first != 0xFF || second == kStartOfScan) break;
    const bool application = IsApplicationSegment(first, second);
    metApplicationSegment = metApplicationSegment || application;
    const std::string_view lengthBytes = file.Read(marker + 2, 2);
    if (lengthBytes.size() < 2) break;
    const std::int64_t length = *NumberOf(lengthBytes);
    if (application && file.Read(marker + 4, 6) == kExifIdentifier) {
      const std::int64_t blockSize = length - 8;
      std::string_view block = blockSize > 0 ? file.Read(marker + 10, static_cast<std::size_t>(blockSize)) : std::string_view{};
      if (static_cast<std::int64_t>(block.size()) < blockSize) block = {};

      ByteOrder order{};
      if (block.starts_with("II")) {
        order = ByteOrder::Intel;
      } else if (block.starts_with("MM")) {
        order = ByteOrder::Motorola;
        list.AddItem(kMotorolaHeader);
      } else {
        return Report(list, kUnknownHeader);
      }
      return IfdWalk(block, order, separator, list, cost.work).Run();
    }
    marker += 2 + length;
  }
  return Report(list, metApplicationSegment ? kNoExif : kNoFileInformation);
}

// One window per thread, kept from reading to reading: fresh pages for each
// photo would cost more than reading it.
char* ThreadWindow() {
  thread_local const std::unique_ptr<char[]> window = std::make_unique_for_overwrite<char[]>(FileHead::kWindowCapacity);
  return window.get();
}

}  // namespace

bool ReadExif(const std::string& path, TextList& list, std::string_view decimalSeparator) {
  ReadingCost cost;
  return ReadExif(path, list, decimalSeparator, cost);
}

bool ReadExif(const std::string& path, TextList& list, std::string_view decimalSeparator, ReadingCost& cost) {
  cost = {};
  FileHead file(path, ThreadWindow());
  if (!file.IsOpen()) {
    list.Clear();
    return Report(list, kNotJpeg);
  }
  return ReadFrom(file, list, decimalSeparator, cost);
}

bool ReadExif(const PhotoHead& head, TextList& list, std::string_view decimalSeparator) {
  ReadingCost cost;
  return ReadExif(head, list, decimalSeparator, cost);
}

bool ReadExif(const PhotoHead& head, TextList& list, std::string_view decimalSeparator, ReadingCost& cost) {
  cost = {};
  if (!head.Opened()) {
    list.Clear();
    return Report(list, kNotJpeg);
  }
  {
    HeadFile file(head, ThreadWindow());
    const bool complete = ReadFrom(file, list, decimalSeparator, cost);
    if (!file.Stale()) return complete;
  }
  return ReadExif(head.Path(), list, decimalSeparator, cost);
}

bool ReadExifBytes(std::string_view file, TextList& list, std::string_view decimalSeparator) {
  ReadingCost cost;
  return ReadExifBytes(file, list, decimalSeparator, cost);
}

bool ReadExifBytes(std::string_view file, TextList& list, std::string_view decimalSeparator, ReadingCost& cost) {
  cost = {};
  MemoryFile memory{file};
  return ReadFrom(memory, list, decimalSeparator, cost);
}

}  // namespace ordalis
