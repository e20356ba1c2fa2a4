// The texts of a Linux desktop, in the user's language.
#pragma once

#include "platform/texts.h"

namespace tavrin {

// How the status-area host hands a left click on the icon to the program.
enum class IconClick {
  single,   // a click activates the icon (Plasma, Xfce, the X11 system trays)
  double_,  // a click opens its menu and a double click activates it (GNOME's AppIndicator host)
};

// `hasHotKey`: whether the desktop offers the global shortcut, so that the welcome names it.
// Read from the catalogues at the call: after `useCatalogues`.
Texts linuxTexts(IconClick click = IconClick::single, bool hasHotKey = true);

}  // namespace tavrin
