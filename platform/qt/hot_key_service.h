// Which service gives this desktop's session its global hot key.
#pragma once

#include <functional>
#include <memory>

#include "platform/platform.h"
#include "platform/qt/shortcut_presses.h"

namespace tavrin {

// In the support directory once the user has been told that the key is taken.
inline constexpr const char* kHotKeyTakenMarker = "hot-key-taken.txt";

// An X11 session grabs the key itself. On Wayland, Plasma's global-shortcut service binds it,
// and elsewhere the desktop portal. `explainTaken` gets the words for the user when the
// desktop says the key belongs to another shortcut.
std::unique_ptr<ServiceHotKeys> makeHotKeys(std::function<void(const Alert&)> explainTaken);

}  // namespace tavrin
