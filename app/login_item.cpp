// Start at login: registered once on the first launch, then toggled from the menu.
#include "app/app_delegate.h"

namespace tavrin {

void AppDelegate::registerLoginItemIfFirstTime() {
  if (state_.markerExists(kLoginMarker)) return;
  // The marker comes first, so that a registration the user later undoes is never redone.
  state_.writeMarker(kLoginMarker);
  platform_.loginItem.registerLoginItem();
}

void AppDelegate::menuToggleLogin() {
  const Status done = platform_.loginItem.isEnabled() ? platform_.loginItem.unregisterLoginItem()
                                                      : platform_.loginItem.registerLoginItem();
  // The system's own words: they name the desktop's mechanism, which Tavrin's would not.
  if (!done.ok()) showAlert(platform_.texts.loginItemFailedTitle, done.detail());
}

}  // namespace tavrin
