#include "platform/desktop.h"
#include "platform/linux/linux_system_services.h"

namespace tavrin {

std::unique_ptr<SystemServices> makeSystemServices() {
  return std::make_unique<LinuxSystemServices>();
}

std::unique_ptr<Clock> makeSystemClock() {
  return std::make_unique<SystemClock>();
}

}  // namespace tavrin
