// While a modal alert is up, nothing enters the controller: timers, folder events, the hot
// key, clicks and second launches wait, in the order they came, and run once the alert is
// dismissed, as if the alert had blocked the event loop. (Qt runs an alert in a nested event
// loop, where all of them would otherwise be delivered.)
#pragma once

#include <deque>
#include <functional>

namespace tavrin {

class ModalGate {
 public:
  // The one gate of the process: every way into the controller passes it.
  static ModalGate& shared();

  // Runs `work` now, or after the open alert and whatever already waits for it.
  void run(std::function<void()> work);

  // Around a modal loop.
  void enterModal();
  void leaveModal();
  bool modalOpen() const { return depth_ > 0; }
  size_t waiting() const { return waiting_.size(); }

 private:
  void scheduleDrain();
  void drain();

  int depth_ = 0;
  bool drainScheduled_ = false;
  std::deque<std::function<void()>> waiting_;
};

}  // namespace tavrin
