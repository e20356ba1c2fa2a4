#include "platform/desktop.h"
#include "platform/linux/linux_system_services.h"
#include "platform/linux/translation.h"

namespace tavrin {

std::unique_ptr<SystemServices> makeSystemServices() {
  return std::make_unique<LinuxSystemServices>();
}

std::unique_ptr<Clock> makeSystemClock() {
  return std::make_unique<SystemClock>();
}

std::string usageText() {
  useCatalogues(catalogueFolderFor(runningProgramPath()));
  return translated(
      "Usage: tavrin [--check | --switch-mode]\n"
      "Sends your recent screenshots to nearby devices from the panel's status area.\n"
      "\n"
      "  --check        print the screenshot folder, the mode, the batch range and how many\n"
      "                 screenshots a click would send now, and exit\n"
      "  --switch-mode  switch the send mode of the running Tavrin, as its menu does (for a\n"
      "                 key that the desktop's keyboard settings give this command), and exit\n"
      "  --help         show this text and exit\n"
      "  --version      show the version and exit\n"
      "\n"
      "Without an option, Tavrin starts (or, when it runs already, acts like a click on its\n"
      "icon). Other arguments are ignored.\n");
}

}  // namespace tavrin
