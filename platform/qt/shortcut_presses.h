// One switch per press of a global shortcut whose service repeats it while the key is held
// (the keyboard's auto-repeat) and tells the one release at the end.
#pragma once

#include <QElapsedTimer>

namespace tavrin {

class ShortcutPresses {
 public:
  // `repeatMs`: longer than the usual delay before a held key repeats (KWin's default: 600 ms).
  explicit ShortcutPresses(qint64 repeatMs = 1000) : repeatMs_(repeatMs) {}

  // Whether this activation is a new press rather than the held key's repeat. A shortcut
  // invoked without keys has no release: a press long after the last one is a new one.
  bool pressed() {
    const bool repeat = held_ && sinceLast_.isValid() && sinceLast_.elapsed() < repeatMs_;
    held_ = true;
    sinceLast_.start();
    return !repeat;
  }
  void released() { held_ = false; }

 private:
  qint64 repeatMs_;
  bool held_ = false;
  QElapsedTimer sinceLast_;
};

}  // namespace tavrin
