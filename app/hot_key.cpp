// The global hot key switches the send mode from anywhere; the desktop's backend binds it.
#include "app/app_delegate.h"

namespace tavrin {

void AppDelegate::registerHotKey() {
  // A failure leaves the program without the key; the menu still switches modes.
  hotKeyRef = platform_.hotKeys.registerHotKey([weak = weak_from_this()] {
    auto controller = weak.lock();
    if (!controller) return;
    // The switch runs in a later turn of the main queue, never inside the press.
    controller->platform_.mainQueue.runSoon([controller] { controller->toggleModeByHotKey(); });
  });
}

void AppDelegate::toggleModeByHotKey() {
  menuSwitchMode();
}

}  // namespace tavrin
