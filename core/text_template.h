// Texts with named placeholders ("the last {minutes} minutes").
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace tavrin {

struct TextValue {
  std::string_view name;  // without the braces
  std::string_view value;
};

// The text with each "{name}" of `values` replaced by its value, in one pass: a value is never
// read again as a placeholder. Braces around anything else stay as they are.
std::string fillText(std::string_view text, std::initializer_list<TextValue> values);

}  // namespace tavrin
