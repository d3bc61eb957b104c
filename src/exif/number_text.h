// Decimal texts of real numbers, as the metadata list writes them, and the
// user's decimal separator they are written with.
#pragma once

#include <string>
#include <string_view>

namespace ordalis {

// The decimal separator of the user's locale (LC_NUMERIC), read once; "." in the C locale.
const std::string& UserDecimalSeparator();

// printf("%.15G") of a double-precision result, "." replaced by the separator; -0 is "0".
std::string DoubleText(double value, std::string_view separator);
// printf("%.7G") of a single-precision result, "." replaced by the separator; -0 is "0".
std::string SingleText(float value, std::string_view separator);

}  // namespace ordalis
