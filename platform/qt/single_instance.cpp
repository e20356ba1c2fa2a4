#include "platform/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tavrin {
namespace {

// A folder that exists, is a folder (not a link to one), belongs to this user and lets no one
// else in.
bool privateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
         (info.st_mode & 077) == 0;
}

// The user id at the other end of a connected local socket.
bool peerIsThisUser(qintptr fd) {
  struct ucred credentials {};
  socklen_t size = sizeof credentials;
  return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::getuid();
}

class Lock {
 public:
  explicit Lock(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~Lock() {
    if (fd_ >= 0) ::close(fd_);  // and the lock goes with it
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

}  // namespace

std::string privateRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && privateFolder(runtime)) return runtime;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  const std::string folder = base + "/tavrin-" + std::to_string(::getuid());
  ::mkdir(folder.c_str(), 0700);  // or it is there already: then it must be ours alone
  if (privateFolder(folder)) return folder;
  // Someone else made it first (it is refused): the user's own cache folder, which no one
  // else can make, so that one copy still holds.
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string caches;
  if (cache && *cache == '/') {
    caches = cache;
  } else if (home && *home == '/') {
    caches = std::string(home) + "/.cache";
  } else {
    return {};
  }
  ::mkdir(caches.c_str(), 0700);
  const std::string own = caches + "/tavrin";
  ::mkdir(own.c_str(), 0700);
  return privateFolder(own) ? own : std::string();
}

SingleInstance::SingleInstance(const std::string& key) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  const std::string folder = privateRuntimeFolder();
  if (folder.empty()) return;
  char name[64];
  std::snprintf(name, sizeof name, "/tavrin-%016llx", static_cast<unsigned long long>(hash));
  socketPath_ = QString::fromStdString(folder + name);
  lockPath_ = socketPath_ + ".lock";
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

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOverOrBecomeTheRunningCopy() {
  return handOver("reopen\n", true);
}

bool SingleInstance::handOverModeSwitch() {
  return handOver("switch-mode\n", false);
}

bool SingleInstance::handOver(const char* request, bool becomeTheRunningCopy) {
  if (socketPath_.isEmpty()) return false;  // nowhere private: run, without the hand-over
  const Lock lock(lockPath_.toStdString());
  if (!lock.held()) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath_);
  if (socket.waitForConnected(1000)) {
    if (!peerIsThisUser(socket.socketDescriptor())) return false;  // never another user's
    socket.write(request);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
    return true;
  }
  if (!becomeTheRunningCopy) return false;
  // Nobody answers under the lock: what is there is a crashed copy's socket.
  QLocalServer::removeServer(socketPath_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  server_.listen(socketPath_);
  return false;
}

}  // namespace tavrin
