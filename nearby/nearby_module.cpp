// The nearby-sharing module's entry: the desktop program loads the module when a send first
// needs it and makes the session's service through this.
#include <type_traits>

#include "nearby/session_sharing.h"
#include "platform/qt/sharing_module.h"

extern "C" __attribute__((visibility("default"))) tavrin::DesktopSharing* tavrinMakeSharing(
    const char* supportFolder) {
  return tavrin::sessionSharing(supportFolder).release();
}

static_assert(std::is_same_v<decltype(tavrinMakeSharing), tavrin::SharingModuleEntry>);
