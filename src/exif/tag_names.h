// The three tag dictionaries: the English label of a directory entry's tag, and
// whether its value is to be replaced by a description.
#pragma once

#include <string_view>

namespace ordalis {

// Each takes the tag's two bytes in big-endian order and sets describe afresh.
// Unknown tags give "Unknown" in ExifTagName and an empty label in the other two.
std::string_view ExifTagName(std::string_view tagBytes, bool& describe);  // IFD0 and Exif IFD
std::string_view GpsTagName(std::string_view tagBytes, bool& describe);   // GPS IFD
std::string_view InteropTagName(std::string_view tagBytes, bool& describe);  // Interoperability IFD

}  // namespace ordalis
