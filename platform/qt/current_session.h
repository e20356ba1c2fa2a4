// The desktop session this program runs in, as Qt connected to it.
#pragma once

#include "platform/linux/desktop_session.h"

namespace tavrin {

// Read once, after the application object exists.
const DesktopSession& currentSession();

}  // namespace tavrin
