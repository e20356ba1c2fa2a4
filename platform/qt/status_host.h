// The status-area host that shows the icon, as far as its clicks go.
#pragma once

#include <QDBusConnection>

#include "platform/linux/linux_texts.h"

namespace tavrin {

// GNOME Shell's AppIndicator host opens the menu on a click and activates the icon on a double
// click; every other host activates it on a click. The host is GNOME's when the status-notifier
// watcher is GNOME Shell's own connection, or, with no watcher yet, when GNOME Shell runs (the
// extension is what it needs to show the icon at all).
IconClick statusHostIconClick(QDBusConnection bus);

}  // namespace tavrin
