// The overlay that confirms a mode switch, and the switch command itself.
#include "app/app_delegate.h"

namespace tavrin {
namespace {

constexpr double kHudHeight = 56;
constexpr double kHudPadding = 28;  // on each side of the text
constexpr double kHudBottomOffset = 90;
constexpr double kHudCornerRadius = 16;
constexpr double kHudFontSize = 17;
constexpr double kHudHideDelay = 1.4;

}  // namespace

void AppDelegate::showModeHUD() {
  const bool single = mode == SendMode::single;
  ModeOverlay overlay;
  overlay.text = single ? platform_.texts.overlaySingle : platform_.texts.overlayBatch;
  overlay.fontSize = kHudFontSize;
  overlay.background = single ? Color{0.05, 0.58, 0.53, 0.94} : Color{0.39, 0.40, 0.95, 0.94};
  overlay.cornerRadius = kHudCornerRadius;
  overlay.height = kHudHeight;
  overlay.padding = kHudPadding;
  overlay.bottomGap = kHudBottomOffset;

  auto window = platform_.overlays.makeWindow(overlay);
  if (hudWindow) hudWindow->hide();
  hudWindow = std::move(window);
  if (hudWindow) hudWindow->show();

  if (hudWork) hudWork->cancel();
  hudWork = std::make_shared<WorkItem>([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    if (self->hudWindow) self->hudWindow->hide();
    self->hudWindow.reset();
  });
  platform_.mainQueue.runAfter(kHudHideDelay, hudWork);
}

void AppDelegate::menuSwitchMode() {
  setMode(otherMode(mode));
  showModeHUD();
}

}  // namespace tavrin
