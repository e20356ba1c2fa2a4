#include "platform/qt/x11_hot_keys.h"

// Qt's headers must come before Xlib's macros.
#include <QGuiApplication>
#include <QSocketNotifier>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tavrin {
namespace {

constexpr int kUsAKeycode = 38;  // the key at A on a US keyboard (evdev), when no key has A
constexpr int kStatusFailed = -9878;

bool grabFailed = false;

int recordGrabError(Display*, XErrorEvent* error) {
  if (error->error_code == BadAccess) grabFailed = true;
  return 0;
}

// The modifier bit a lock key sits on (Num Lock, Scroll Lock), or 0.
unsigned lockMask(Display* display, KeySym lock) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  const KeyCode code = XKeysymToKeycode(display, lock);
  for (int modifier = 0; code != 0 && modifier < 8; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[modifier * map->max_keypermod + k] == code) mask = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

// Every combination of Caps, Num and Scroll Lock, so that the key works whatever is locked.
std::vector<unsigned> lockCombinations(Display* display) {
  const unsigned locks[] = {LockMask, lockMask(display, XK_Num_Lock),
                            lockMask(display, XK_Scroll_Lock)};
  std::vector<unsigned> combinations{0};
  for (const unsigned lock : locks) {
    if (lock == 0) continue;
    const size_t n = combinations.size();
    for (size_t i = 0; i < n; ++i) combinations.push_back(combinations[i] | lock);
  }
  return combinations;
}

// The key that gives the letter A in the keyboard layout in use now (Q's place on a French
// keyboard).
int keycodeOfA(Display* display) {
  const KeyCode code = XKeysymToKeycode(display, XK_a);
  return code != 0 ? code : kUsAKeycode;
}

// Grabs `keycode` with `mask` under every lock combination; false when another program holds
// the combination (nothing stays grabbed then).
bool grab(Display* display, int keycode, unsigned mask) {
  const Window root = DefaultRootWindow(display);
  const auto combinations = lockCombinations(display);
  XSync(display, False);
  grabFailed = false;
  const auto previous = XSetErrorHandler(recordGrabError);
  for (const unsigned locks : combinations) {
    XGrabKey(display, keycode, mask | locks, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!grabFailed) return true;
  for (const unsigned locks : combinations) XUngrabKey(display, keycode, mask | locks, root);
  XSync(display, False);
  return false;
}

}  // namespace

X11HotKeys::X11HotKeys() = default;

X11HotKeys::~X11HotKeys() {
  notifier_.reset();
  if (display_) XCloseDisplay(display_);
}

int X11HotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyId,
                               std::uint32_t, std::optional<HotKeyRef>& ref) {
  if (keyCode != kVirtualKeyA || display_ != nullptr) return kStatusFailed;
  if (QGuiApplication::platformName() != "xcb") return kStatusFailed;  // Wayland: no grabs
  Display* display = XOpenDisplay(nullptr);
  if (!display) return kStatusFailed;
  unsigned mask = 0;
  if (modifiers & kCmdKeyModifier) mask |= Mod4Mask;  // Super stands where Command is
  if (modifiers & kControlKeyModifier) mask |= ControlMask;

  const Window root = DefaultRootWindow(display);
  const int keycode = keycodeOfA(display);
  if (!grab(display, keycode, mask)) {
    XCloseDisplay(display);
    return kStatusFailed;
  }
  display_ = display;
  keycode_ = keycode;
  modifiers_ = mask;
  // Auto-repeat then sends repeated presses without the releases in between.
  XkbSetDetectableAutoRepeat(display_, True, nullptr);
  notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
  ref = HotKeyRef{static_cast<std::uint64_t>(root)};
  return 0;
}

void X11HotKeys::followKeyboardLayout(XEvent& event) {
  XRefreshKeyboardMapping(&event.xmapping);
  if (event.xmapping.request != MappingKeyboard) return;
  // Another layout: the letter A may sit on another key now.
  const int keycode = keycodeOfA(display_);
  if (keycode == keycode_) return;
  const Window root = DefaultRootWindow(display_);
  for (const unsigned locks : lockCombinations(display_)) {
    XUngrabKey(display_, keycode_, modifiers_ | locks, root);
  }
  keyUp();
  if (grab(display_, keycode, modifiers_)) keycode_ = keycode;
}

void X11HotKeys::drain() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MappingNotify) {
      followKeyboardLayout(event);
      continue;
    }
    if (static_cast<int>(event.xkey.keycode) != keycode_) continue;
    if (event.type == KeyRelease) {
      keyUp();  // with detectable auto-repeat, only the real release comes
    } else if (event.type == KeyPress &&
               (event.xkey.state & (ControlMask | Mod4Mask)) == modifiers_) {
      keyDown(static_cast<qint64>(event.xkey.time));  // again and again while held: one switch
    }
  }
}

}  // namespace tavrin
