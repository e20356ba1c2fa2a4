// The status icon's menu, built afresh on every request, and its simple commands.
#include <array>

#include "app/app_delegate.h"
#include "core/number_text.h"
#include "core/text_template.h"

namespace tavrin {
namespace {

// When the current range is none of these, such as 7, no entry of the submenu is checked.
constexpr std::array<long, 3> batchRangeChoices = {5, 10, 15};

}  // namespace

Menu AppDelegate::applicationDockMenu() {
  updateToolTip();  // the range may have changed since (the menu, or minutes.txt by hand)
  const double range = state_.minutesSetting();
  const std::string minutes = wholeMinutesText(range);
  // Parsed back from the shown text, so that the check mark compares the same whole number as the
  // titles show, even when the setting has a fraction. std::stol throws on text that does not
  // start with a number, so wholeMinutesText has to give one.
  const long wholeMinutes = std::stol(minutes);
  const Texts& texts = platform_.texts;
  Menu menu;
  // The two send commands must stay first in the menu: they are enabled or greyed below by their
  // indices, 0 and 1.
  menu.items.push_back(commandItem(fillText(texts.menuBatchSend, {{"minutes", minutes}}),
                                   "menuBatchSend", &AppDelegate::menuBatchSend));
  menu.items.push_back(
      commandItem(texts.menuForceSend, "menuForceSend", &AppDelegate::menuForceSend));
  // While a send is under way they do nothing, and say so by their look.
  menu.items[0].enabled = menu.items[1].enabled = !presenting;

  auto rangeMenu = std::make_shared<Menu>();
  for (const long value : batchRangeChoices) {
    MenuItem entry;
    entry.title = fillText(texts.menuRangeChoice, {{"value", std::to_string(value)}});
    entry.actionName = "menuSetMinutes:";
    // Held weakly, so that a menu still in use neither keeps the delegate alive nor calls one that
    // is gone; the click then does nothing.
    entry.action = [weak = weak_from_this()](const MenuItem& chosen) {
      if (auto self = weak.lock()) self->menuSetMinutes(chosen);
    };
    // menuSetMinutes takes the range from here, not from the title.
    entry.value = value;
    entry.checked = value == wholeMinutes;
    rangeMenu->items.push_back(std::move(entry));
  }
  MenuItem rangeItem;
  rangeItem.title = fillText(texts.menuRange, {{"minutes", minutes}});
  rangeItem.submenu = std::move(rangeMenu);
  menu.items.push_back(std::move(rangeItem));

  menu.items.push_back(
      commandItem(mode == SendMode::single ? texts.menuSwitchToBatch : texts.menuSwitchToSingle,
                  "menuSwitchMode", &AppDelegate::menuSwitchMode));
  menu.items.push_back(MenuItem::separatorItem());
  MenuItem login =
      commandItem(texts.menuStartAtLogin, "menuToggleLogin", &AppDelegate::menuToggleLogin);
  login.checked = platform_.loginItem.isEnabled();
  login.toggle = true;
  menu.items.push_back(std::move(login));
  menu.items.push_back(commandItem(texts.menuQuit, "menuQuit", &AppDelegate::menuQuit));
  return menu;
}

// Checked again on the click, because the look was fixed when the menu was built and a send may
// have begun since.
void AppDelegate::menuBatchSend() {
  if (!presenting) batchSend(false);
}

void AppDelegate::menuForceSend() {
  if (!presenting) batchSend(true);
}

void AppDelegate::menuQuit() {
  platform_.application.terminate();
}

}  // namespace tavrin
