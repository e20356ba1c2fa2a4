// One switch per press of a global shortcut that is reported again and again while the key is
// held (the keyboard's auto-repeat), with the one release at the end.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "platform/platform.h"
#include "platform/qt/modal_gate.h"

namespace tavrin {

class ShortcutPresses {
 public:
  // `repeatMs`: longer than the usual delay before a held key repeats (KWin's default: 600 ms).
  explicit ShortcutPresses(qint64 repeatMs = 1000) : repeatMs_(repeatMs) {}

  // Whether this activation is a new press rather than the held key's repeat. A shortcut
  // invoked without keys has no release: a press long after the last one is a new one.
  // `eventMs`: the event's own time where the service gives one (0: none). The gap is taken
  // from the events' times then, so that an event loop busy with the switch, which takes the
  // repeats late, does not make one of them look like a new press.
  bool pressed(qint64 eventMs = 0) {
    qint64 gap = sinceLast_.isValid() ? sinceLast_.elapsed() : repeatMs_;
    if (eventMs > 0 && lastEventMs_ > 0 && eventMs >= lastEventMs_) gap = eventMs - lastEventMs_;
    const bool repeat = held_ && gap < repeatMs_;
    held_ = true;
    sinceLast_.start();
    lastEventMs_ = eventMs;
    return !repeat;
  }
  void released() { held_ = false; }
  // The held key's repeats are judged from now on: the program was busy until now (with the
  // switch the press asked for) and heard none of them meanwhile.
  void heardNow() {
    if (held_) sinceLast_.start();
  }

 private:
  qint64 repeatMs_;
  qint64 lastEventMs_ = 0;
  bool held_ = false;
  QElapsedTimer sinceLast_;
};

// A hot key whose presses something else reports (the X server, a desktop's shortcut service):
// its handler runs once per press.
class ServiceHotKeys : public HotKeys {
 public:
  std::optional<HotKeyRef> registerHotKey(std::function<void()> pressed) final {
    if (handler_) return std::nullopt;  // bound once, for the life of the process
    auto ref = bind();
    if (ref) handler_ = std::move(pressed);
    return ref;
  }
  // Whether the service exists in this session at all (a portal may lack GlobalShortcuts:
  // GNOME 43 and 44); may ask it, and wait up to 2 s for the answer.
  virtual bool offered() const { return true; }

 protected:
  // Binds Ctrl + Super + A with the service; empty when it cannot.
  virtual std::optional<HotKeyRef> bind() = 0;

  // The key is reported down (again and again while it is held) and up.
  void keyDown(qint64 eventMs = 0) {
    if (!presses_->pressed(eventMs) || !handler_) return;
    ModalGate::shared().run([this] { handler_(); });
    // The switch runs next on the event loop and may keep it busy for longer than the key's
    // repeat gap (the first overlay, a slow disk); the repeats that waited count from after it.
    QTimer::singleShot(0, [presses = std::weak_ptr<ShortcutPresses>(presses_)] {
      if (auto p = presses.lock()) p->heardNow();
    });
  }
  void keyUp() { presses_->released(); }

 private:
  std::function<void()> handler_;
  std::shared_ptr<ShortcutPresses> presses_ = std::make_shared<ShortcutPresses>();
};

}  // namespace tavrin
