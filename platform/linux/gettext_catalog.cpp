#include "platform/linux/gettext_catalog.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>

namespace tavrin {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool isC(const std::string& locale) {
  return locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
}

void setMessagesLocale() {
  const char* set = std::setlocale(LC_MESSAGES, "");
  const std::string all = environment("LC_ALL"), messages = environment("LC_MESSAGES");
  if (set && !isC(set)) return;
  if (isC(all) || (all.empty() && isC(messages))) return;  // untranslated, by name
  const std::string named = !all.empty() ? all : !messages.empty() ? messages : environment("LANG");
  if (environment("LANGUAGE").empty() && !named.empty() && !isC(named))
    ::setenv("LANGUAGE", named.substr(0, named.find_first_of(".@")).c_str(), 1);
  if (!environment("LANGUAGE").empty()) std::setlocale(LC_MESSAGES, "C.UTF-8");
}

}  // namespace

void settleMessagesLocale() {
  static const bool settled = (setMessagesLocale(), true);
  (void)settled;
}

std::string systemTranslation(const char* domain, const char* message) {
  // Message catalogues follow the user's locale, as they do for the program that owns them
  // (also in `tavrin --check`, which sets no locale of its own).
  settleMessagesLocale();
  bind_textdomain_codeset(domain, "UTF-8");
  return dgettext(domain, message);
}

}  // namespace tavrin
