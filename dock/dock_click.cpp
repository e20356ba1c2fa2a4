// A click on the status icon: send in batch mode (forced with the force click), offer the way back
// in single mode.
#include "app/app_delegate.h"
#include "core/number_text.h"

namespace tavrin {

bool AppDelegate::applicationShouldHandleReopen(bool) {
  if (presenting) return true;
  if (mode == SendMode::multi) {
    const bool force = (platform_.application.currentModifierFlags() & kOptionKeyMask) != 0;
    batchSend(force);
    return true;
  }
  const std::string minutes = wholeMinutesText(state_.minutesSetting());
  const Alert alert{"Single mode is on",
                    "Every new screenshot pops up " + platform_.words.sendingWindow +
                        " automatically, ready to send just that one.\nSwitch back to batch mode "
                        "to send the last " +
                        minutes + " minutes of screenshots with one " + platform_.words.click +
                        "; the icon turns back to the multi-image one.",
                    {"Switch to batch", "Stay in single"}};
  platform_.application.activateIgnoringOtherApps();
  if (platform_.alerts.runModal(alert) == kAlertFirstButtonReturn) setMode(SendMode::multi);
  return true;
}

}  // namespace tavrin
