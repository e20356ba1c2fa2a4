#include "platform/qt/x11_hot_keys.h"

// Qt's headers must come before Xlib's macros.
#include <QSocketNotifier>
#include <vector>

#include "platform/qt/current_session.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace tavrin {
namespace {

constexpr int kUsAKeycode = 38;  // the key at A on a US keyboard (evdev), when no key has A
constexpr unsigned kModifiers = ControlMask | Mod4Mask;  // Ctrl + Super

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

std::optional<HotKeyRef> X11HotKeys::bind() {
  if (display_ != nullptr) return std::nullopt;
  if (!currentSession().onX11()) return std::nullopt;  // Wayland: no grabs
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  const Window root = DefaultRootWindow(display);
  const int keycode = keycodeOfA(display);
  if (!grab(display, keycode, kModifiers)) {
    XCloseDisplay(display);
    return std::nullopt;
  }
  display_ = display;
  keycode_ = keycode;
  // Auto-repeat then sends repeated presses without the releases in between.
  XkbSetDetectableAutoRepeat(display_, True, nullptr);
  notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
  return HotKeyRef{static_cast<unsigned long>(root)};
}

void X11HotKeys::followKeyboardLayout(XEvent& event) {
  XRefreshKeyboardMapping(&event.xmapping);
  if (event.xmapping.request != MappingKeyboard) return;
  // Another layout: the letter A may sit on another key now.
  const int keycode = keycodeOfA(display_);
  if (keycode == keycode_) return;
  const Window root = DefaultRootWindow(display_);
  for (const unsigned locks : lockCombinations(display_)) {
    XUngrabKey(display_, keycode_, kModifiers | locks, root);
  }
  keyUp();
  if (grab(display_, keycode, kModifiers)) keycode_ = keycode;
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
      // With detectable auto-repeat only the real release comes. Where the server ignores it,
      // each repeat is a release and a press of the same time, queued together: that release
      // is none.
      if (XEventsQueued(display_, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(display_, &next);
        if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
            next.xkey.time - event.xkey.time <= 1)
          continue;
      }
      keyUp();
    } else if (event.type == KeyPress && (event.xkey.state & kModifiers) == kModifiers) {
      keyDown(static_cast<qint64>(event.xkey.time));  // again and again while held: one switch
    }
  }
}

}  // namespace tavrin
