/*
 * Turns each task into a single-shot Qt timer tied to the context object, then passes it through
 * the shared modal gate when due.
 */
#include "platform/qt/qt_main_queue.h"

#include <QTimer>
#include <cmath>

#include "platform/qt/modal_gate.h"

namespace tavrin {

QtMainQueue::QtMainQueue(QObject* context, std::function<void()> afterEachTask)
    : context_(context), afterEachTask_(std::move(afterEachTask)) {}

void QtMainQueue::runSoon(Task task) {
  runAfter(0, std::move(task));
}

void QtMainQueue::runAfter(double seconds, Task task) {
  // Rounded up, so 0.0004 s waits 1 ms rather than none; a negative delay becomes 0.
  const int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0));
  // Precise timers: the quiet time and the overlay's life are user-visible durations.
  QTimer::singleShot(ms, Qt::PreciseTimer, context_,
                     [task = std::move(task), after = afterEachTask_]() mutable {
                       ModalGate::shared().run([task = std::move(task), after] {
                         task();
                         // In the same gated run as the task, so it sees what the task changed.
                         if (after) after();
                       });
                     });
}

}  // namespace tavrin
