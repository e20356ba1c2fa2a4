#include "nearby/localsend/localsend_listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslSocket>
#include <algorithm>
#include <cerrno>
#include <memory>

#include "nearby/localsend/localsend_discovery.h"

namespace tavrin {

LocalSendListener::LocalSendListener(QSslConfiguration tls, Handler handler, QObject* parent)
    : QTcpServer(parent), tls_(std::move(tls)), handler_(std::move(handler)) {
  // A flood fills the kernel's queue of connections not yet taken; a deep one lets a genuine
  // device in between them instead of its connect waiting for a retry.
  setListenBacklogSize(kBacklog);
  clock_.start();
  late_.setInterval(kFirstBytesMs / 4);
  connect(&late_, &QTimer::timeout, this, &LocalSendListener::closeLateWaiting);
}

LocalSendListener::~LocalSendListener() {
  while (!waiting_.empty()) closeWaiting(waiting_.begin());
  for (QSslSocket* socket : open_) {
    socket->disconnect(this);
    socket->abort();
    delete socket;
  }
}

void LocalSendListener::incomingConnection(qintptr descriptor) {
  // Who it is, before anything is made for it: a flood costs a close each.
  const int fd = static_cast<int>(descriptor);
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
    ::close(fd);
    return;
  }
  const QHostAddress from = plainAddress(QHostAddress(reinterpret_cast<sockaddr*>(&peer)));
  if (perAddress_.value(from, 0) >= kPerAddress) {
    ::close(fd);
    return;
  }
  // Until it speaks it is only its descriptor: a host that opens connections and says nothing,
  // from as many addresses as it likes, costs no TLS and soon gives its place to a device.
  if (waiting_.size() >= kMaxWaiting) makeRoomToWait();
  auto* readable = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
  connect(readable, &QSocketNotifier::activated, this, [this, readable] { firstBytes(readable); });
  waiting_.push_back({fd, from, readable, clock_.elapsed()});
  ++perAddress_[from];
  if (!late_.isActive()) late_.start();
}

void LocalSendListener::closeWaiting(WaitingList::iterator at) {
  at->readable->setEnabled(false);
  at->readable->deleteLater();
  ::close(at->descriptor);
  forget(at->from);
  waiting_.erase(at);
}

void LocalSendListener::closeLateWaiting() {
  const qint64 now = clock_.elapsed();
  while (!waiting_.empty() && now - waiting_.front().sinceMs >= kFirstBytesMs)
    closeWaiting(waiting_.begin());
  if (waiting_.empty()) late_.stop();
}

void LocalSendListener::makeRoomToWait() {
  while (waiting_.size() >= kMaxWaiting) {
    const auto oldest = waiting_.begin();
    char first = 0;
    const ssize_t heard = ::recv(oldest->descriptor, &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (heard == 1) {
      // Its handshake is there, not yet seen by the loop: a device, not the flood.
      firstBytes(oldest->readable);
    } else {
      closeWaiting(oldest);
    }
  }
}

void LocalSendListener::firstBytes(QSocketNotifier* readable) {
  const auto at = std::find_if(waiting_.begin(), waiting_.end(),
                               [readable](const Waiting& w) { return w.readable == readable; });
  if (at == waiting_.end()) return;  // closed already
  char first = 0;
  const ssize_t heard = ::recv(at->descriptor, &first, 1, MSG_PEEK | MSG_DONTWAIT);
  if (heard < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // A TLS record starts with its type, a handshake (22): what is not TLS is closed at once.
  constexpr char kHandshakeRecord = 22;
  if (heard != 1 || first != kHandshakeRecord) return closeWaiting(at);
  const int fd = at->descriptor;
  const QHostAddress from = at->from;
  at->readable->setEnabled(false);
  at->readable->deleteLater();
  waiting_.erase(at);
  // Full: the oldest goes. A registration takes a moment; what is old has been slow to speak.
  if (open_.size() >= kMaxConnections) drop(open_.front());
  auto* socket = new QSslSocket;
  if (!socket->setSocketDescriptor(fd)) {
    ::close(fd);
    delete socket;
    forget(from);
    return;
  }
  open_.push_back(socket);
  serve(socket);
}

void LocalSendListener::forget(const QHostAddress& from) {
  if (--perAddress_[from] == 0) perAddress_.remove(from);
}

void LocalSendListener::drop(QSslSocket* socket) {
  const auto at = std::find(open_.begin(), open_.end(), socket);
  if (at == open_.end()) return;  // dropped already
  open_.erase(at);
  forget(plainAddress(socket->peerAddress()));
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void LocalSendListener::serve(QSslSocket* socket) {
  connect(socket, &QSslSocket::disconnected, this, [this, socket] { drop(socket); });
  connect(socket, &QSslSocket::errorOccurred, this, [this, socket] { drop(socket); });
  // The handshake and the request together, whatever arrives byte by byte meanwhile.
  QTimer::singleShot(kRequestTimeoutMs, socket, [this, socket] { drop(socket); });
  auto buffer = std::make_shared<std::string>();
  const auto answer = [this, socket](int status, const std::string& body = {}) {
    socket->disconnect(this);
    connect(socket, &QSslSocket::disconnected, this, [this, socket] { drop(socket); });
    socket->write(QByteArray::fromStdString(httpResponse(status, body)));
    socket->disconnectFromHost();
  };
  connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer, answer] {
    buffer->append(socket->readAll().toStdString());
    if (buffer->size() > kMaxRequestBytes) return answer(413);
    LocalSendRequest request;
    const auto status = readHttpRequestHead(*buffer, request.head);
    if (status == HttpHeadStatus::incomplete) return;
    if (status == HttpHeadStatus::bad) return answer(400);
    if (request.head.contentLength > kMaxRequestBytes) return answer(413);
    if (buffer->size() < request.head.headBytes + request.head.contentLength) return;
    request.body = buffer->substr(request.head.headBytes, request.head.contentLength);
    request.from = plainAddress(socket->peerAddress());
    const QSslCertificate shown = socket->peerCertificate();
    if (!shown.isNull()) request.fingerprint = localSendFingerprint(shown);
    const auto [code, body] = handler_(request);
    answer(code, body);
  });
  socket->setReadBufferSize(static_cast<qint64>(kMaxRequestBytes));
  socket->setSslConfiguration(tls_);
  socket->startServerEncryption();
}

}  // namespace tavrin
