// ReadExif: the metadata list of one photo, one line per directory entry of IFD0,
// the Exif, GPS and Interoperability IFDs, or one line that says why it cannot be read.
#pragma once

#include <string>
#include <string_view>

#include "exif/number_text.h"
#include "exif/reading_bounds.h"
#include "exif/text_list.h"

namespace ordalis {

class PhotoHead;

// Report lines: the only failures a reading shows.
inline constexpr std::string_view kNotJpeg = "Il ne s'agit pas d'un fichier JPG";
inline constexpr std::string_view kNoFileInformation = "File information not found";
inline constexpr std::string_view kNoExif = "Ne contient pas de donn\xC3\xA9" "es 'Exif'";
inline constexpr std::string_view kUnknownHeader = "Unknown/Error Header Format";
inline constexpr std::string_view kMotorolaHeader = "Motarola Header Format - Might have prob's";

// Empties list and fills it from the file at path. True when the walk of the IFDs
// was completed, false when the reading stopped early: with a report line, or
// without one when the walk met the work budget of a reading.
// Reads only the head of the file, up to the end of its Exif segment.
bool ReadExif(const std::string& path, TextList& list,
              std::string_view decimalSeparator = UserDecimalSeparator());

// The same reading over a photo's head read ahead: from its bytes in memory, and
// from its file only past them. A file that moved since its head was read, when
// its reading needs more than the head, is read again from its name alone.
bool ReadExif(const PhotoHead& head, TextList& list,
              std::string_view decimalSeparator = UserDecimalSeparator());

// The same reading over the bytes of a whole file held in memory.
bool ReadExifBytes(std::string_view file, TextList& list,
                   std::string_view decimalSeparator = UserDecimalSeparator());

// The same readings, telling what they spent against their bounds.
bool ReadExif(const std::string& path, TextList& list, std::string_view decimalSeparator, ReadingCost& cost);
bool ReadExif(const PhotoHead& head, TextList& list, std::string_view decimalSeparator, ReadingCost& cost);
bool ReadExifBytes(std::string_view file, TextList& list, std::string_view decimalSeparator, ReadingCost& cost);

}  // namespace ordalis
