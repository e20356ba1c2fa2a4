/*
 * Turns text into numbers and minutes into text the same way whatever locale the process has set.
 */
#include "core/number_text.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace tavrin {
namespace {

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

std::optional<double> parseCNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string copy(text);  // NUL-terminated; an embedded NUL ends the parse early
  char* end = nullptr;
  errno = 0;
  const double value = strtod_l(copy.c_str(), &end, cLocale());
  if (errno == ERANGE) return std::nullopt;
  // Anything after the number, even a space, leaves `end` short of the copy's end.
  if (end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

std::string wholeMinutesText(double minutes) {
  // Negated so that NaN, which fails every comparison, gives "0" just as negatives do.
  if (!(minutes > 0)) return "0";
  return std::to_string(static_cast<long long>(std::trunc(minutes)));
}

}  // namespace tavrin
