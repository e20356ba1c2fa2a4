// One running copy per user and support folder. A later launch hands the running copy a
// "reopen" (a click on its icon) over a local socket and ends. The choice between the two is
// made under a lock, so that copies started together leave exactly one running, and each side
// checks that the other is the same user.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace tavrin {

class SingleInstance : public QObject {
 public:
  // `key` tells copies apart (the support folder's path).
  explicit SingleInstance(const std::string& key);
  ~SingleInstance() override;

  // True when a running copy of this user took the reopen: this copy should end. Otherwise
  // this copy is the running one from now on (when a private place for the socket exists).
  bool handOverOrBecomeTheRunningCopy();
  // Hands the running copy of this user a switch of the send mode; false when none runs (this
  // copy does not become one).
  bool handOverModeSwitch();
  // What a later launch asks for runs here, on the event loop.
  void onReopen(std::function<void()> reopen) { onReopen_ = std::move(reopen); }
  void onModeSwitch(std::function<void()> modeSwitch) { onModeSwitch_ = std::move(modeSwitch); }

  const QString& socketPath() const { return socketPath_; }

 private:
  QString socketPath_;
  QString lockPath_;
  QLocalServer server_;
  // Hands `request` to the running copy, under the lock; false when none of this user's answers.
  bool handOver(const char* request, bool becomeTheRunningCopy);

  std::function<void()> onReopen_;
  std::function<void()> onModeSwitch_;
};

// The folder for per-user sockets: XDG_RUNTIME_DIR, else a folder of this user's own under
// TMPDIR (or /tmp), made 0700; empty when neither is private to this user.
std::string privateRuntimeFolder();

}  // namespace tavrin
