// A click on the status icon: send in batch mode (forced with the force click), offer the way back
// in single mode.
#include "app/app_delegate.h"
#include "core/number_text.h"
#include "core/text_template.h"

namespace tavrin {

bool AppDelegate::applicationShouldHandleReopen(bool force) {
  if (presenting) return true;
  if (mode == SendMode::multi) {
    batchSend(force);
    return true;
  }
  const std::string minutes = wholeMinutesText(state_.minutesSetting());
  const Texts& texts = platform_.texts;
  const Alert alert{texts.singleModeTitle,
                    fillText(texts.singleModeBody, {{"minutes", minutes}}),
                    {texts.switchToBatchButton, texts.stayInSingleButton}};
  if (platform_.alerts.runModal(alert) == 0) setMode(SendMode::multi);  // "Switch to batch"
  return true;
}

}  // namespace tavrin
