// Linked while this build has no desktop backend.
#include <iostream>

#include "platform/desktop.h"

namespace tavrin {

std::unique_ptr<DesktopPlatform> makeDesktopPlatform(int&, char**) {
  std::cerr << "tavrin: this build has no desktop backend yet; only --check works.\n";
  return nullptr;
}

}  // namespace tavrin
