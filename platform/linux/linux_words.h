// The words of a Linux desktop for the program's texts.
#pragma once

#include "platform/platform.h"

namespace tavrin {

// How the status-area host hands a left click on the icon to the program.
enum class IconClick {
  single,   // a click activates the icon (Plasma, Xfce, the X11 system trays)
  double_,  // a click opens its menu and a double click activates it (GNOME's AppIndicator host)
};

const PlatformWords& linuxWords(IconClick click = IconClick::single);

}  // namespace tavrin
