#include "nearby/localsend/localsend_listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSslCertificate>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "nearby/localsend/localsend_discovery.h"

namespace tavrin {

LocalSendListener::LocalSendListener(QSslConfiguration tls, Handler handler, QObject* parent)
    : QTcpServer(parent), tls_(std::move(tls)), handler_(std::move(handler)) {
  // A flood fills the kernel's queue of connections not yet taken; a deep one lets a genuine
  // device in between them instead of its connect waiting for a retry.
  setListenBacklogSize(kBacklog);
}

LocalSendListener::~LocalSendListener() {
  for (QSslSocket* socket : open_) {
    socket->disconnect(this);
    socket->abort();
    delete socket;
  }
}

void LocalSendListener::incomingConnection(qintptr descriptor) {
  // Who it is, before anything is made for it: a flood costs a close each.
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(static_cast<int>(descriptor), reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
      perAddress_.value(plainAddress(QHostAddress(reinterpret_cast<sockaddr*>(&peer))), 0) >=
          kPerAddress) {
    ::close(static_cast<int>(descriptor));
    return;
  }
  // Full: the oldest goes. A registration takes a moment; what is old has been slow to speak.
  if (open_.size() >= kMaxConnections) drop(open_.front());
  auto* socket = new QSslSocket;
  if (!socket->setSocketDescriptor(descriptor)) {
    ::close(static_cast<int>(descriptor));
    delete socket;
    return;
  }
  open_.push_back(socket);
  ++perAddress_[plainAddress(socket->peerAddress())];
  serve(socket);
}

void LocalSendListener::drop(QSslSocket* socket) {
  const auto at = std::find(open_.begin(), open_.end(), socket);
  if (at == open_.end()) return;  // dropped already
  open_.erase(at);
  const QHostAddress from = plainAddress(socket->peerAddress());
  if (--perAddress_[from] == 0) perAddress_.remove(from);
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
