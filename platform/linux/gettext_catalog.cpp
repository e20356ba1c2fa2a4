#include "platform/linux/gettext_catalog.h"

#include <libintl.h>

#include <clocale>

namespace tavrin {

std::string systemTranslation(const char* domain, const char* message) {
  // Message catalogues follow the user's locale, as they do for the program that owns them
  // (also in `tavrin --check`, which sets no locale of its own).
  static const bool localeSet = std::setlocale(LC_MESSAGES, "") != nullptr;
  (void)localeSet;
  bind_textdomain_codeset(domain, "UTF-8");
  return dgettext(domain, message);
}

}  // namespace tavrin
