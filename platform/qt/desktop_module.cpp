// The entry point of the desktop module, which the program loads only when it runs the
// application (the check report never pays for loading Qt).
#include "platform/desktop.h"

extern "C" __attribute__((visibility("default"))) int tavrin_run_desktop(
    int argc, char** argv, const tavrin::ControllerFactory* makeController) {
  return tavrin::runDesktopApplication(argc, argv, *makeController);
}
