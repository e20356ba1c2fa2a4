#include "platform/linux/translation.h"

#include <libintl.h>

#include <filesystem>

#include "platform/linux/gettext_catalog.h"

namespace tavrin {

void useCatalogues(const std::string& folder) {
  settleMessagesLocale();
  bindtextdomain(kTextDomain, folder.c_str());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
}

std::string catalogueFolderFor(const std::string& programPath) {
  const auto slash = programPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  std::error_code error;
  if (std::filesystem::is_directory(folder + "/locale", error)) return folder + "/locale";
  return folder + "/../share/locale";  // PREFIX/bin/tavrin
}

std::string translated(const char* message) {
  return dgettext(kTextDomain, message);
}

std::string translatedPlural(const char* singular, const char* plural, unsigned long count) {
  return dngettext(kTextDomain, singular, plural, count);
}

}  // namespace tavrin
