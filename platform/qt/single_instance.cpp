#include "platform/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "platform/linux/translation.h"

namespace tavrin {
namespace {

// The user id at the other end of a connected local socket.
bool peerIsThisUser(qintptr fd) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::getuid();
}

constexpr const char* kLockName = "running.lock";
constexpr const char* kSocketName = "running.socket";
// How long a later launch tries to reach a copy that holds the lock (it may be starting).
constexpr int kReachMs = 5000;

}  // namespace

SingleInstance::SingleInstance(const std::string& supportDir)
    : folder_(::open(supportDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (folder_ >= 0) {
    lock_ = ::openat(folder_, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A socket path holds at most 107 bytes: a longer one goes through the open folder.
    const std::string direct = supportDir + "/" + kSocketName;
    socketPath_ = direct.size() < 100
                      ? QString::fromStdString(direct)
                      : QString("/proc/self/fd/%1/%2").arg(folder_).arg(kSocketName);
  }
  QObject::connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      if (!peerIsThisUser(peer->socketDescriptor())) {
        peer->abort();
        peer->deleteLater();
        continue;
      }
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
        const QByteArray request = peer->readAll();
        peer->deleteLater();
        const auto& answer = request.startsWith("reopen\n")        ? onReopen_
                             : request.startsWith("switch-mode\n") ? onModeSwitch_
                                                                   : nullptr;
        // Not inside the socket's own callback: it may run a modal alert.
        if (answer) QTimer::singleShot(0, this, [answer] { answer(); });
      });
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
}

SingleInstance::~SingleInstance() {
  if (running_) {
    server_.close();
    ::unlinkat(folder_, kSocketName, 0);
  }
  if (lock_ >= 0) ::close(lock_);  // and the lock goes with it
  if (folder_ >= 0) ::close(folder_);
}

bool SingleInstance::becomeTheRunningCopy() {
  if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) return false;
  running_ = true;
  ::unlinkat(folder_, kSocketName, 0);  // a crashed copy's
  if (!server_.listen(socketPath_)) {
    std::fprintf(stderr, "tavrin: later launches cannot reach this copy: %s\n",
                 server_.errorString().toLocal8Bit().constData());
  }
  return true;
}

bool SingleInstance::handOverOrBecomeTheRunningCopy() {
  if (lock_ < 0) return false;  // nowhere to keep the lock: run, without the hand-over
  QElapsedTimer waited;
  waited.start();
  while (!becomeTheRunningCopy()) {
    if (handOver("reopen\n")) return true;
    if (waited.elapsed() > kReachMs) {
      // It runs, but cannot be reached: a second copy would share its files.
      std::fprintf(stderr, "tavrin: %s\n",
                   translated("Tavrin is already running, but does not answer.").c_str());
      return true;
    }
    QThread::msleep(100);
  }
  return false;
}

bool SingleInstance::handOverModeSwitch() {
  if (lock_ < 0) return false;
  QElapsedTimer waited;
  waited.start();
  while (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {  // held: a copy runs
    if (handOver("switch-mode\n")) return true;
    if (waited.elapsed() > kReachMs) return false;
    QThread::msleep(100);
  }
  ::flock(lock_, LOCK_UN);  // none runs; this is no running copy either
  return false;
}

bool SingleInstance::handOver(const char* request) {
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (!socket.waitForConnected(1000)) return false;
  if (!peerIsThisUser(socket.socketDescriptor())) return false;  // never another user's
  socket.write(request);
  socket.waitForBytesWritten(1000);
  socket.disconnectFromServer();
  return true;
}

}  // namespace tavrin
