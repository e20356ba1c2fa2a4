// What the program entry asks of the backend that its build links in.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace tavrin {

std::unique_ptr<SystemServices> makeSystemServices();
std::unique_ptr<Clock> makeSystemClock();

// The running desktop's services; null when there is no desktop to run on, after the backend
// has said why on standard error. May end the process itself (a second copy hands over to the
// first and exits).
class DesktopPlatform {
 public:
  virtual ~DesktopPlatform() = default;
  virtual Platform& platform() = 0;
};
std::unique_ptr<DesktopPlatform> makeDesktopPlatform(int& argc, char** argv);

}  // namespace tavrin
