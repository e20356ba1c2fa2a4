// One running copy per support folder, whatever the environment of each launch: the running
// copy holds a lock on a file in the support folder itself for as long as it runs, so a
// folder reached through a link, or a launch without XDG_RUNTIME_DIR, finds the same lock. A
// later launch hands the running copy a "reopen" (a click on its icon) over a local socket
// beside that lock and ends; each side checks that the other is the same user. (A plain
// Unix socket: Qt's local sockets would bring Qt Network into every idle copy.)
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <string>

namespace tavrin {

class SingleInstance : public QObject {
 public:
  explicit SingleInstance(const std::string& supportDir);
  ~SingleInstance() override;

  enum class Launch {
    running,      // this copy is the running one from now on
    handedOver,   // a running copy of this user took the reopen: this copy ends
    unreachable,  // one runs and cannot be reached: this copy ends, and that is a failure
  };
  Launch handOverOrBecomeTheRunningCopy();
  // Hands the running copy of this user a switch of the send mode; false when none runs (this
  // copy does not become one).
  bool handOverModeSwitch();
  // What a later launch asks for runs here, on the event loop.
  void onReopen(std::function<void()> reopen) { onReopen_ = std::move(reopen); }
  void onModeSwitch(std::function<void()> modeSwitch) { onModeSwitch_ = std::move(modeSwitch); }

 private:
  // Takes the lock when no copy holds it, and listens.
  bool becomeTheRunningCopy();
  // Hands `request` to the running copy; false when none answers.
  bool handOver(const char* request);
  // Takes the later launches that connect, and reads each one's request.
  void acceptRequests();
  void readRequest(int peer);

  int folder_ = -1;  // the support folder, open: a long socket path goes through it
  int lock_ = -1;    // locked while this copy is the running one
  bool running_ = false;
  std::string socketPath_;
  int listening_ = -1;
  std::unique_ptr<QSocketNotifier> connections_;
  std::function<void()> onReopen_;
  std::function<void()> onModeSwitch_;
};

}  // namespace tavrin
