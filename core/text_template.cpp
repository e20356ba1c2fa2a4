/*
 * Copies the text from left to right, swapping known placeholders for their values; an unclosed
 * brace ends the search and the rest is copied as it stands.
 */
#include "core/text_template.h"

namespace tavrin {

std::string fillText(std::string_view text, std::initializer_list<TextValue> values) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const TextValue* found = nullptr;
    for (const TextValue& value : values) {
      if (value.name == name) found = &value;
    }
    out.append(text.substr(at, open - at));
    if (found) {
      out.append(found->value);
      at = close + 1;
    } else {
      // Only the brace is passed over: with a = 1, "{x{a}" still becomes "{x1".
      out.push_back('{');
      at = open + 1;
    }
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace tavrin
