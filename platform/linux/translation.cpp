#include "platform/linux/translation.h"

#include <libintl.h>
#include <sys/stat.h>

#include <clocale>

namespace tavrin {
namespace {

bool isFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void useCatalogues(const std::string& folder) {
  std::setlocale(LC_MESSAGES, "");
  bindtextdomain(kTextDomain, folder.c_str());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
}

std::string catalogueFolderFor(const std::string& programPath) {
  const auto slash = programPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  if (isFolder(folder + "/locale")) return folder + "/locale";
  return folder + "/../share/locale";  // PREFIX/bin/tavrin
}

std::string translated(const char* message) {
  return dgettext(kTextDomain, message);
}

std::string translatedPlural(const char* singular, const char* plural, unsigned long count) {
  return dngettext(kTextDomain, singular, plural, count);
}

}  // namespace tavrin
