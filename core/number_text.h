#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// Parses the whole text as a C-locale strtod number (sign, decimal or hexadecimal digits,
// exponent, inf/infinity/nan in any case). Nothing when the text is empty, has anything after
// the number, or the parse reports a range error.
std::optional<double> parseCNumber(std::string_view text);

// A batch range as shown to the user: the whole number of minutes, truncated toward zero,
// in plain decimal digits.
std::string wholeMinutesText(double minutes);

}  // namespace tavrin
