/*
 * Checks, compares and tidies UTF-8 text with utf8proc. The decoding loops share decodeAt: they
 * advance by the byte count it returns and take zero or less as malformed input. The comparison
 * forms have a shortcut for ASCII and otherwise go through mapped. Malformed input raises no
 * error; each function has its own fallback.
 */
#include "core/unicode_text.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace tavrin {
namespace {

utf8proc_ssize_t decodeAt(std::string_view text, size_t pos, utf8proc_int32_t& cp) {
  return utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                          static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
}

bool isTrimmable(utf8proc_int32_t cp) {
  // Tab to carriage return and U+0085 are control characters by category, so the separator test
  // below would miss them.
  if ((cp >= 0x09 && cp <= 0x0D) || cp == 0x85) return true;
  const auto category = utf8proc_category(cp);
  return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
         category == UTF8PROC_CATEGORY_ZP;
}

std::string mapped(std::string_view text, int options) {
  utf8proc_uint8_t* out = nullptr;
  const auto length = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                   static_cast<utf8proc_ssize_t>(text.size()), &out,
                                   static_cast<utf8proc_option_t>(options));
  // utf8proc_map allocates the result with malloc, so it must be released with free, on the error
  // path too.
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(out, &std::free);
  // Text that cannot be mapped comes back unchanged and so still compares byte for byte.
  if (length < 0) return std::string(text);
  return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(length));
}

bool isAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    const auto ascii = static_cast<unsigned char>(bytes[pos]);
    if (ascii < 0x80) {
      ++pos;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const auto n = decodeAt(bytes, pos, cp);
    if (n <= 0 || cp < 0) return false;
    pos += static_cast<size_t>(n);
  }
  return true;
}

std::string trimWhitespace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    utf8proc_int32_t cp = 0;
    const auto n = decodeAt(text, begin, cp);
    if (n <= 0 || !isTrimmable(cp)) break;
    begin += static_cast<size_t>(n);
  }
  size_t end = begin;  // end of the last code point that is kept
  for (size_t pos = begin; pos < text.size();) {
    utf8proc_int32_t cp = 0;
    const auto n = decodeAt(text, pos, cp);
    // From a malformed byte on, the end cannot be judged, so only the leading white space is
    // dropped.
    if (n <= 0) return std::string(text.substr(begin));
    pos += static_cast<size_t>(n);
    // Moves only past kept code points, so inner spaces survive: for "a b " it goes 1, 3 and stays
    // at 3.
    if (!isTrimmable(cp)) end = pos;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string canonicalForm(std::string_view text) {
  if (isAscii(text)) return std::string(text);  // ASCII is its own composed form
  return mapped(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

std::string foldedForm(std::string_view text) {
  if (isAscii(text)) {  // ASCII folds to its lower case
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return mapped(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
}

std::string lowercased(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    utf8proc_int32_t cp = 0;
    const auto n = decodeAt(text, pos, cp);
    if (n <= 0) return std::string(text);
    pos += static_cast<size_t>(n);
    utf8proc_uint8_t buffer[4];
    // Four bytes hold any code point. The length can change: the Kelvin sign U+212A takes three
    // bytes, its lower case "k" one.
    const auto written = utf8proc_encode_char(utf8proc_tolower(cp), buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(written));
  }
  return out;
}

std::string shownName(std::string_view name) {
  std::string out;
  for (size_t pos = 0; pos < name.size();) {
    utf8proc_int32_t cp = 0;
    const auto length = decodeAt(name, pos, cp);
    if (length <= 0) {  // a stray byte
      cp = 0xFFFD;
      // Skipping a single byte lets decoding resume at once: "a", 0xFF, "b" gives "a", U+FFFD,
      // "b".
      pos += 1;
    } else {
      pos += static_cast<size_t>(length);
    }
    const auto category = utf8proc_category(cp);
    const bool bidiControl = cp == 0x061C || cp == 0x200E || cp == 0x200F ||
                             (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
    if (category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_ZL ||
        category == UTF8PROC_CATEGORY_ZP || bidiControl) {
      // A line break would split the line shown, and a directional control in the name could close
      // the isolate added below early.
      cp = ' ';
    }
    utf8proc_uint8_t bytes[4];
    out.append(reinterpret_cast<const char*>(bytes),
               static_cast<size_t>(utf8proc_encode_char(cp, bytes)));
  }
  // Trimming comes after the replacement, so controls at either end vanish and a name of nothing
  // else becomes empty.
  out = trimWhitespace(out);
  if (out.empty()) return out;
  // The isolate pair keeps a right-to-left name from reordering the words around it.
  return "\u2068" + out + "\u2069";
}

}  // namespace tavrin
