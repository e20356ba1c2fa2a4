// Unicode helpers for settings, file names and recorded paths.
#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or stray bytes).
bool isValidUtf8(std::string_view bytes);

// Removes white space and line ends from both ends: general category Z, U+0009..U+000D and
// U+0085. Expects valid UTF-8.
std::string trimWhitespace(std::string_view text);

// Canonical composition (NFC), so that canonically equivalent texts compare equal.
// Invalid UTF-8 is returned unchanged.
std::string canonicalForm(std::string_view text);

// Default Unicode case folding of the canonical form, for case-insensitive searching.
std::string foldedForm(std::string_view text);

// Lower-cases each code point (simple mapping); invalid UTF-8 is returned unchanged.
std::string lowercased(std::string_view text);

// A name another device or service gave, to be shown inside Tavrin's own words: controls,
// line and paragraph separators and bidirectional controls become spaces (nothing in it breaks
// a line or turns text around), white space is trimmed, and the rest is isolated (U+2068 …
// U+2069), so that its direction does not reorder the words around it. Invalid UTF-8 becomes
// U+FFFD; a name of nothing else stays empty.
std::string shownName(std::string_view name);

}  // namespace tavrin
