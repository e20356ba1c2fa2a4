// The main queue on the Qt event loop: nothing polls, idle costs nothing.
#pragma once

#include <QObject>
#include <functional>

#include "platform/platform.h"

namespace tavrin {

class QtMainQueue : public MainQueue {
 public:
  // `afterEachTask` runs after every task (the backend refreshes what may have changed).
  explicit QtMainQueue(QObject* context, std::function<void()> afterEachTask = {});
  using MainQueue::runAfter;
  void runSoon(Task task) override;
  void runAfter(double seconds, Task task) override;

 private:
  QObject* context_;
  std::function<void()> afterEachTask_;
};

}  // namespace tavrin
