// The overlay that confirms a mode switch, and the switch command itself.
#include "app/app_delegate.h"

namespace tavrin {
namespace {

constexpr double kHudHeight = 56;
constexpr double kHudMargin = 56;  // 28 on each side of the text
constexpr double kHudBottomOffset = 90;
constexpr double kHudCornerRadius = 16;
constexpr double kHudFontSize = 17;
constexpr double kHudHideDelay = 1.4;
constexpr Rect kFallbackVisibleFrame{0, 0, 1440, 900};

}  // namespace

void AppDelegate::showModeHUD() {
  const bool single = mode == SendMode::single;
  OverlayLayout layout;
  layout.label.text = single ? platform_.texts.overlaySingle : platform_.texts.overlayBatch;
  layout.label.fontSize = kHudFontSize;
  layout.label.semibold = true;
  layout.label.textColor = Color{1, 1, 1, 1};
  layout.label.centered = true;
  const Size text = platform_.overlays.measureLabel(layout.label.text, kHudFontSize, true);
  const double width = text.width + kHudMargin;
  layout.label.frame = Rect{0, (kHudHeight - text.height) * 0.5, width, text.height};

  const Rect visible = platform_.overlays.mainScreenVisibleFrame().value_or(kFallbackVisibleFrame);
  layout.contentRect = Rect{visible.x + visible.width * 0.5 - width * 0.5,
                            visible.y + kHudBottomOffset, width, kHudHeight};
  layout.layerColor = single ? Color{0.05, 0.58, 0.53, 0.94} : Color{0.39, 0.40, 0.95, 0.94};
  layout.cornerRadius = kHudCornerRadius;

  auto window = platform_.overlays.makeWindow(layout);
  if (hudWindow) hudWindow->orderOut();
  hudWindow = std::move(window);
  if (hudWindow) hudWindow->orderFrontRegardless();

  if (hudWork) hudWork->cancel();
  hudWork = std::make_shared<WorkItem>([weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    if (self->hudWindow) self->hudWindow->orderOut();
    self->hudWindow.reset();
  });
  platform_.mainQueue.runAfter(kHudHideDelay, hudWork);
}

void AppDelegate::menuSwitchMode() {
  setMode(otherMode(mode));
  showModeHUD();
}

}  // namespace tavrin
