#include "platform/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/translation.h"

namespace tavrin {
namespace {

// The user id at the other end of a connected local socket.
bool peerIsThisUser(int fd) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::getuid();
}

// The socket's address; false when the path does not fit one.
bool socketAddress(const std::string& path, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

constexpr const char* kLockName = "running.lock";
constexpr const char* kSocketName = "running.socket";
// How long a later launch tries to reach a copy that holds the lock (it may be starting).
constexpr int kReachMs = 5000;
// A request is a short line; a peer that sends none in this time is let go.
constexpr int kRequestMs = 2000;
constexpr size_t kLongestRequest = 32;

}  // namespace

SingleInstance::SingleInstance(const std::string& supportDir)
    : folder_(::open(supportDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (folder_ >= 0) {
    lock_ = ::openat(folder_, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A socket path holds at most 107 bytes: a longer one goes through the open folder.
    const std::string direct = supportDir + "/" + kSocketName;
    socketPath_ = direct.size() < 100
                      ? direct
                      : "/proc/self/fd/" + std::to_string(folder_) + "/" + kSocketName;
  }
}

void SingleInstance::acceptRequests() {
  for (;;) {
    const int peer = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) return;  // none waiting (or a peer gone before it was taken)
    if (!peerIsThisUser(peer)) {
      ::close(peer);
      continue;
    }
    readRequest(peer);
  }
}

namespace {

// One later launch's connection, until its request is read; it closes with it.
class Reading : public QObject {
 public:
  Reading(int peer, QObject* parent)
      : QObject(parent), peer(peer), notifier(peer, QSocketNotifier::Read) {}
  ~Reading() override { ::close(peer); }

  const int peer;
  QSocketNotifier notifier;
  QTimer giveUp;
  std::string request;
  bool done = false;
};

}  // namespace

// The request arrives in one piece or a few; it is acted on when its line is whole or the
// peer closes, never inside the notifier (an answer may run a modal alert).
void SingleInstance::readRequest(int peer) {
  auto* reading = new Reading(peer, this);
  const auto finish = [this, reading] {
    if (reading->done) return;
    reading->done = true;
    reading->notifier.setEnabled(false);
    reading->giveUp.stop();
    const std::string& request = reading->request;
    const auto& answer = request.rfind("reopen\n", 0) == 0        ? onReopen_
                         : request.rfind("switch-mode\n", 0) == 0 ? onModeSwitch_
                                                                  : nullptr;
    if (answer) QTimer::singleShot(0, this, [answer] { answer(); });
    reading->deleteLater();
  };
  QObject::connect(&reading->notifier, &QSocketNotifier::activated, reading, [reading, finish] {
    char buffer[kLongestRequest];
    const ssize_t got = ::recv(reading->peer, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got > 0) reading->request.append(buffer, static_cast<size_t>(got));
    if (got <= 0 || reading->request.find('\n') != std::string::npos ||
        reading->request.size() >= kLongestRequest) {
      finish();
    }
  });
  reading->giveUp.setSingleShot(true);
  QObject::connect(&reading->giveUp, &QTimer::timeout, reading, finish);
  reading->giveUp.start(kRequestMs);
}

SingleInstance::~SingleInstance() {
  connections_.reset();
  if (listening_ >= 0) ::close(listening_);
  if (running_) ::unlinkat(folder_, kSocketName, 0);
  if (lock_ >= 0) ::close(lock_);  // and the lock goes with it
  if (folder_ >= 0) ::close(folder_);
}

bool SingleInstance::becomeTheRunningCopy() {
  if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) return false;
  running_ = true;
  ::unlinkat(folder_, kSocketName, 0);  // a crashed copy's
  sockaddr_un address;
  listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listening_ < 0 || !socketAddress(socketPath_, &address) ||
      ::bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening_, 16) != 0) {
    std::fprintf(stderr, "tavrin: later launches cannot reach this copy: %s\n",
                 std::strerror(errno));
    return true;
  }
  connections_ = std::make_unique<QSocketNotifier>(listening_, QSocketNotifier::Read);
  QObject::connect(connections_.get(), &QSocketNotifier::activated, this,
                   [this] { acceptRequests(); });
  return true;
}

SingleInstance::Launch SingleInstance::handOverOrBecomeTheRunningCopy() {
  if (lock_ < 0) return Launch::running;  // nowhere to keep the lock: run, without the hand-over
  QElapsedTimer waited;
  waited.start();
  while (!becomeTheRunningCopy()) {
    if (handOver("reopen\n")) return Launch::handedOver;
    if (waited.elapsed() > kReachMs) {
      // It runs, but cannot be reached: a second copy would share its files.
      std::fprintf(stderr, "tavrin: %s\n",
                   translated("Tavrin is already running, but does not answer.").c_str());
      return Launch::unreachable;
    }
    QThread::msleep(100);
  }
  return Launch::running;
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
  sockaddr_un address;
  if (!socketAddress(socketPath_, &address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A copy too busy to take the connection counts as not answering, after a while.
  const timeval patience{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  const size_t length = std::strlen(request);
  const bool handed = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                      peerIsThisUser(fd) &&  // never another user's
                      ::send(fd, request, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
  ::close(fd);
  return handed;
}

}  // namespace tavrin
