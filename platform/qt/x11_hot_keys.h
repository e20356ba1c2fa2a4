// The global hot key on X11: a key grab on the root window of a connection of our own.
#pragma once

#include <memory>

#include "platform/qt/shortcut_presses.h"

class QSocketNotifier;
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace tavrin {

class X11HotKeys : public ServiceHotKeys {
 public:
  X11HotKeys();
  ~X11HotKeys() override;

  // Only the A key (code 0) with Command and/or Control is known: the key that gives A in the
  // keyboard layout in use, followed when the layout changes. Fails (non-zero) without an
  // X11 display, for an unknown key, or when another program holds the combination.
  int registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyId id,
                     std::uint32_t options, std::optional<HotKeyRef>& ref) override;

 private:
  void drain();
  void followKeyboardLayout(XEvent& event);

  Display* display_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
  int keycode_ = 0;
  unsigned modifiers_ = 0;
};

}  // namespace tavrin
