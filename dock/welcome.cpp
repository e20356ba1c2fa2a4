// The one-time welcome on the first launch.
#include "app/app_delegate.h"
#include "core/number_text.h"
#include "core/text_template.h"

namespace tavrin {

void AppDelegate::showWelcomeIfFirstTime() {
  if (state_.markerExists(kWelcomedMarker)) return;
  // Written before the alert, so that quitting while it is open does not bring it back.
  state_.writeMarker(kWelcomedMarker);
  const Texts& texts = platform_.texts;
  const std::string minutes = wholeMinutesText(state_.minutesSetting());
  showAlert(texts.welcomeTitle, fillText(texts.welcomeBody, {{"minutes", minutes}}));
}

}  // namespace tavrin
