// Which service gives this desktop's session its global hot key.
#pragma once

#include <functional>
#include <memory>

#include "core/stored_state.h"
#include "platform/platform.h"
#include "platform/qt/shortcut_presses.h"

namespace tavrin {

// In the support directory once the user has been told that the key is taken.
inline constexpr const char* kHotKeyTakenMarker = "hot-key-taken.txt";

// An X11 session grabs the key itself. On Wayland, Plasma's global-shortcut service binds it,
// and elsewhere the desktop portal. `explainTaken` gets the alert for the user when the desktop
// says the key belongs to another shortcut, and what to do with the button pressed.
using ExplainTaken =
    std::function<void(const Alert& alert, std::function<void(int button)> answered)>;
std::unique_ptr<ServiceHotKeys> makeHotKeys(ExplainTaken explainTaken);

// In the support directory once Tavrin has tried to add its GNOME custom shortcut: a shortcut
// the user removed stays removed.
inline constexpr const char* kGnomeShortcutMarker = "gnome-shortcut.txt";

// Whether Ctrl + Super + A switches the mode: through `hotKeys` where the session has its
// service; on GNOME without the portal's global shortcuts through a custom shortcut of GNOME's
// that runs `program --switch-mode`, added at the first launch when the key is free.
bool modeSwitchKeyWorks(const ServiceHotKeys& hotKeys, const StoredState& state,
                        const std::string& program);

// The GNOME custom shortcut's part of it: added at the first launch (and marked so), after
// that only looked for.
bool gnomeModeSwitchShortcutWorks(const StoredState& state, const std::string& program);

}  // namespace tavrin
