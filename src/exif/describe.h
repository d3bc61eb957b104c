// Readable descriptions of the coded values of the marked tags.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ordalis {

// The text that replaces a marked entry's value text ("Undefined/Unknown" when no
// rule gives one). None when no description can be made: a user comment with no
// terminating zero byte; the entry then keeps its value text.
std::optional<std::string> DescribeValue(std::string_view tagBytes, std::string_view valueText,
                                         std::string_view decimalSeparator);

}  // namespace ordalis
