#include "platform/qt/modal_gate.h"

#include <QTimer>

namespace tavrin {

ModalGate& ModalGate::shared() {
  static ModalGate gate;
  return gate;
}

void ModalGate::run(std::function<void()> work) {
  if (depth_ == 0 && waiting_.empty()) {
    work();
    return;
  }
  waiting_.push_back(std::move(work));
  if (depth_ == 0) scheduleDrain();
}

void ModalGate::enterModal() {
  ++depth_;
}

void ModalGate::leaveModal() {
  if (--depth_ == 0 && !waiting_.empty()) scheduleDrain();
}

void ModalGate::scheduleDrain() {
  if (drainScheduled_) return;
  drainScheduled_ = true;
  // Not from inside the alert's caller, which goes on with its own work first.
  QTimer::singleShot(0, [this] { drain(); });
}

void ModalGate::drain() {
  drainScheduled_ = false;
  // A task may open an alert of its own; what arrives meanwhile queues up behind the rest.
  while (depth_ == 0 && !waiting_.empty()) {
    auto work = std::move(waiting_.front());
    waiting_.pop_front();
    work();
  }
}

}  // namespace tavrin
