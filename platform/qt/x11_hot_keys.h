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

 private:
  // Grabs the key that gives A in the keyboard layout in use, followed when the layout
  // changes. Fails without an X11 display, or when another program holds the combination.
  std::optional<HotKeyRef> bind() override;
  void drain();
  void followKeyboardLayout(XEvent& event);

  Display* display_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;
  int keycode_ = 0;
};

}  // namespace tavrin
