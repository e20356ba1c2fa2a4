// The global hot key switches the send mode from anywhere; the desktop's backend binds it
// (Ctrl + Super + A on Linux).
#include "app/app_delegate.h"

namespace tavrin {
namespace {

constexpr std::uint32_t kHotKeySignature = 0x5456524E;  // 'TVRN'

}  // namespace

int AppDelegate::hotKeyPressed(void* userData) {
  if (userData == nullptr) return 0;
  auto controller = static_cast<AppDelegate*>(userData)->shared_from_this();
  // The switch runs in a later turn of the main queue, never inside the handler.
  controller->platform_.mainQueue.runSoon([controller] { controller->toggleModeByHotKey(); });
  return 0;
}

void AppDelegate::registerHotKey() {
  platform_.hotKeys.installHandler(&AppDelegate::hotKeyPressed, this);
  platform_.hotKeys.registerHotKey(kVirtualKeyA, kCmdKeyModifier | kControlKeyModifier,
                                   HotKeyId{kHotKeySignature, 1}, 0, hotKeyRef);
}

void AppDelegate::toggleModeByHotKey() {
  menuSwitchMode();
}

}  // namespace tavrin
