// The one-time welcome on the first launch.
#include "app/app_delegate.h"
#include "core/number_text.h"

namespace tavrin {

void AppDelegate::showWelcomeIfFirstTime() {
  if (state_.markerExists(kWelcomedMarker)) return;
  // Written before the alert, so that quitting while it is open does not bring it back.
  state_.writeMarker(kWelcomedMarker);
  const PlatformWords& words = platform_.words;
  const std::string minutes = wholeMinutesText(state_.minutesSetting());
  // A desktop without global shortcuts leaves the menu alone to switch.
  const std::string switchModes =
      words.hotKeyKeys.empty()
          ? "Switch modes from the menu: right-click " + words.theIcon
          : "Switch modes with " + words.hotKeyKeys + ", or right-click " + words.theIcon;
  showAlert("Tavrin is running",
            "It lives in " + words.iconHome +
                ", and the icon shows the current mode:\nPurple multi-image is batch: " +
                words.click + " to send new screenshots from the last " + minutes +
                " minutes.\nGreen single-image is single: " + words.sendingPopsUp +
                " pops up for every new screenshot.\n" + switchModes + ". In single mode, " +
                words.clicking + " the icon also switches back to batch.");
}

}  // namespace tavrin
