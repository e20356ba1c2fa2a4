/*
 * Takes connections over TLS or plain TCP, reads one HTTP request from each, and answers it as the
 * script says. serve() gathers bytes until the head and the whole body are there, then handle()
 * picks the route; a scripted cancel or hang-up cuts in as soon as an upload's head is read. A
 * preparation fills session_ and accepted_, and uploads arriving on later connections are checked
 * against them, so the preparation has to come first. It all runs from Qt signals and timers, so
 * the test must keep an event loop turning.
 */
#include "tests/localsend/localsend_receiver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace tavrin::testing {
namespace {

// A request's head is looked for in this much of its start; the rest is its body.
constexpr qsizetype kHeadBytes = 16 * 1024;

// Plain TCP, handed out as sockets that are never encrypted, so one reader serves both kinds.
class PlainServer : public QTcpServer {
 protected:
  // The default would queue a plain QTcpSocket, which the constructor's qobject_cast to QSslSocket
  // turns into null, and the connection would go unserved.
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    if (socket->setSocketDescriptor(descriptor)) {
      addPendingConnection(socket);
    } else {
      delete socket;
    }
  }
};

}  // namespace

LocalSendReceiver::LocalSendReceiver(const LocalSendIdentity& identity, std::string folder,
                                     Script script, const QHostAddress& address, quint16 port)
    : fingerprint_(identity.fingerprint), folder_(std::move(folder)), script_(std::move(script)) {
  tls_ = QSslConfiguration::defaultConfiguration();
  tls_.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(identity.certificatePem)));
  tls_.setPrivateKey(QSslKey(QByteArray::fromStdString(identity.keyPem), QSsl::Rsa));
  // QueryPeer asks the client for a certificate but lets the handshake succeed without one, so
  // that serve() can count and report the missing certificate itself.
  tls_.setPeerVerifyMode(QSslSocket::QueryPeer);
  if (script_.http) {
    // The same flag governs the SHA-256 comparison in handle(), so plain HTTP skips that too.
    script_.v1_18 = false;  // nothing to show a certificate over
    server_ = std::make_unique<PlainServer>();
  } else {
    auto tls = std::make_unique<QSslServer>();
    tls->setSslConfiguration(tls_);
    server_ = std::move(tls);
  }
  server_->listen(address, port);
  connect(server_.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
    // QSslServer queues a socket only after its handshake, so serve() can already ask for the
    // peer's certificate. One signal may stand for several sockets, hence the loop.
    while (server_->hasPendingConnections()) {
      if (auto* socket = qobject_cast<QSslSocket*>(server_->nextPendingConnection())) serve(socket);
    }
  });
}

FoundLocalSendDevice LocalSendReceiver::found(const std::string& alias,
                                              const std::string& fingerprint) const {
  FoundLocalSendDevice d;
  d.device.alias = alias;
  // A caller can pass a fingerprint that differs from the certificate's, to play a device that is
  // not what it announces.
  d.device.fingerprint = fingerprint.empty() ? fingerprint_ : fingerprint;
  d.device.port = server_->serverPort();
  d.device.https = !script_.http;
  d.address = QHostAddress::LocalHost;
  return d;
}

void LocalSendReceiver::event(const std::string& what) {
  if (onEvent) onEvent(what);
}

void LocalSendReceiver::serve(QSslSocket* socket) {
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  if (script_.v1_18 && socket->peerCertificate().isNull()) {
    ++connectionsWithoutCertificate;  // v1.18 refuses a sender without a certificate
    event("no certificate");
    socket->abort();
    return;
  }
  // The head is read once; the body is only gathered (an upload is megabytes).
  struct Request {
    QByteArray buffer;
    HttpRequestHead head;
    bool headRead = false;
  };
  // Shared, because the lambda is copied into the connection and also called directly below; both
  // copies must fill the same buffer.
  auto request = std::make_shared<Request>();
  const auto read = [this, socket, request] {
    request->buffer.append(socket->readAll());
    if (!request->headRead) {
      const auto status = readHttpRequestHead(
          request->buffer.first(std::min(request->buffer.size(), kHeadBytes)).toStdString(),
          request->head);
      // Nothing is taken out of the buffer, so the next readyRead parses the head again from its
      // start.
      if (status == HttpHeadStatus::incomplete) return;
      if (status == HttpHeadStatus::bad) {
        socket->write(QByteArray::fromStdString(httpResponse(400)));
        socket->disconnectFromHost();
        return;
      }
      request->headRead = true;
      if (request->head.path == "/api/localsend/v2/upload") {
        const auto file = accepted_.find(
            request->head.query.count("fileId") ? request->head.query.at("fileId") : std::string());
        // An unknown file gives -1, which is also the script's value for "no such file"; without
        // the index >= 0 tests below, a stray upload would set off a cancel or a close nobody
        // scripted.
        const int index = file != accepted_.end() ? file->second.index : -1;
        if (index >= 0 && index == script_.cancelAtFile) {
          // More of the body may still arrive; with the reader left connected it would go on
          // gathering and pass the upload to handle().
          disconnect(socket, &QSslSocket::readyRead, nullptr, nullptr);
          return personCancels(socket);
        }
        if (index >= 0 && index == script_.closeAtFile) {
          disconnect(socket, &QSslSocket::readyRead, nullptr, nullptr);
          event("closed");
          return socket->abort();
        }
      }
    }
    const HttpRequestHead& head = request->head;
    // With a head of 200 bytes and a content length of 1000, this waits for 1200 bytes.
    if (static_cast<std::uint64_t>(request->buffer.size()) < head.headBytes + head.contentLength)
      return;
    // Bytes that come later are ignored, so handle() runs once per connection.
    disconnect(socket, &QSslSocket::readyRead, nullptr, nullptr);
    handle(socket, head,
           request->buffer.mid(static_cast<qsizetype>(head.headBytes),
                               static_cast<qsizetype>(head.contentLength)));
  };
  connect(socket, &QSslSocket::readyRead, socket, read);
  // Bytes that arrived before the connect above raise no new signal; a request already here in
  // full would otherwise wait forever.
  if (socket->bytesAvailable() > 0) read();
}

void LocalSendReceiver::personCancels(QSslSocket* upload) {
  event("person cancelled");
  // As the app does: the sender is told on its own port, then the upload is dropped.
  QUrl url;
  url.setScheme("https");
  url.setHost(upload->peerAddress().toString());
  url.setPort(senderPort_);
  url.setPath("/api/localsend/v2/cancel");
  url.setQuery(QUrlQuery({{"sessionId", QString::fromStdString(session_)}}));
  QNetworkRequest request(url);
  QSslConfiguration tls = tls_;
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // the app goes by fingerprints
  request.setSslConfiguration(tls);
  // Cleared only after the id has gone into the query. From here other uploads of this session
  // find no accepted file and get 403.
  session_.clear();
  accepted_.clear();
  QNetworkReply* reply = http_.post(request, QByteArray());
  // The sender may hang up before the cancel is answered, and the socket then deletes itself; the
  // QPointer turns null instead of dangling.
  QPointer<QSslSocket> dropped(upload);
  connect(reply, &QNetworkReply::finished, this, [reply, dropped] {
    reply->deleteLater();
    if (dropped) dropped->abort();
  });
}

void LocalSendReceiver::handle(QSslSocket* socket, const HttpRequestHead& head,
                               const QByteArray& body) {
  const auto answer = [socket](int status, const std::string& text = {}) {
    // Answers can be delayed by a timer, and the sender may have left in the meantime.
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    socket->write(QByteArray::fromStdString(httpResponse(status, text)));
    socket->disconnectFromHost();
  };
  if (self_ && ((head.method == "POST" && head.path == "/api/localsend/v2/register") ||
                (head.method == "GET" && head.path == "/api/localsend/v2/info"))) {
    event("register");
    return answer(200, selfDescription(*self_, std::nullopt));
  }
  if (head.method != "POST") return answer(405);
  if (head.path == "/api/localsend/v2/cancel") {
    // Without a session while the person decides: from the sender of the offer, as the app.
    const bool named = head.query.count("sessionId") > 0;
    // A cancel that names a session must match the current one; one without a name counts only
    // while there is no session and only from the address that made the offer. Either way the
    // sender gets 200.
    const bool ours =
        named ? !session_.empty() && head.query.at("sessionId") == session_
              : session_.empty() && !offerer_.isNull() && socket->peerAddress() == offerer_;
    if (ours) {
      ++cancels;
      event("cancel");
      if (!named) cancelledWhileDeciding = true;
    }
    return answer(200);
  }
  if (head.path == "/api/localsend/v2/prepare-upload") {
    ++prepares;
    session_.clear();
    offer = body.toStdString();
    event("offer");
    // The offer is counted and kept before the PIN is looked at: a try without the PIN and then
    // one with it make prepares 2, and the session "session-2".
    if (!script_.pin.empty() && (!head.query.count("pin") || head.query.at("pin") != script_.pin)) {
      return answer(401);
    }
    // With false as the last argument, broken JSON gives a discarded value instead of an
    // exception.
    const auto json = nlohmann::json::parse(offer, nullptr, false);
    if (json.is_discarded() || !json.contains("files") || !json["files"].is_object())
      return answer(400);
    if (json.contains("info") && json["info"].is_object())
      senderPort_ = static_cast<quint16>(json["info"].value("port", 0));
    // The person decides a while later; a sender that goes meanwhile abandons the offer.
    offerer_ = socket->peerAddress();
    connect(socket, &QSslSocket::disconnected, this, [this] {
      offerAbandoned = true;
      event("abandoned");
    });
    // The socket is the timer's context, so once an abandoned offer's socket is deleted the
    // decision never runs and no session is made.
    QTimer::singleShot(script_.decideAfterMs, socket, [this, socket, json, answer] {
      // Must come before the answer, which closes the connection and would otherwise be noted as
      // abandonment. Naming this as receiver leaves the deleteLater connection from serve() in
      // place.
      disconnect(socket, &QSslSocket::disconnected, this, nullptr);
      if (script_.prepareStatus != 200) return answer(script_.prepareStatus);
      session_ = "session-" + std::to_string(prepares);
      accepted_.clear();
      nlohmann::json tokens = nlohmann::json::object();
      int index = 0;
      for (const auto& [id, file] : json["files"].items()) {
        const std::string name = file.value("fileName", "");
        // Counted before the accept filter, so positions refer to the offer: if only the third of
        // three files is accepted, it still has index 2. nlohmann's objects are sorted by key, so
        // "f10" comes before "f2".
        const int at = index++;
        if (!script_.accept.empty() && !script_.accept.count(name)) continue;
        const std::string token = "token-" + id;
        accepted_[id] = {token, name, file.value("sha256", ""), file.value("size", 0LL), at};
        tokens[id] = token;
      }
      answer(200, nlohmann::json{{"sessionId", session_}, {"files", tokens}}.dump());
    });
    return;
  }
  if (head.path == "/api/localsend/v2/upload") {
    const auto value = [&](const char* name) {
      return head.query.count(name) ? head.query.at(name) : std::string();
    };
    const auto file = accepted_.find(value("fileId"));
    if (value("sessionId") != session_ || file == accepted_.end() ||
        value("token") != file->second.token) {
      return answer(403);
    }
    if (static_cast<std::int64_t>(body.size()) != file->second.size) return answer(400);
    const std::string sha =
        QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().toStdString();
    if (script_.v1_18 && sha != file->second.sha256) return answer(422);
    // Tested after the token, length and hash, so only an otherwise good upload gets the scripted
    // error, and before writing, so the file is neither stored nor listed in received.
    if (file->second.index == script_.failAtFile) return answer(500);
    QFile out(QString::fromStdString(folder_ + "/" + file->second.fileName));
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size()) return answer(500);
    received.push_back(file->second.fileName);
    event("received " + file->second.fileName);
    if (script_.slowToTakeConnectionsMs) {
      // Only new connections are held back; sockets already taken, this one included, go on being
      // served.
      server_->pauseAccepting();
      QTimer::singleShot(script_.slowToTakeConnectionsMs, this,
                         [this] { server_->resumeAccepting(); });
    }
    QTimer::singleShot(script_.answerUploadAfterMs, socket, [answer] { answer(200); });
    return;
  }
  answer(404);
}

}  // namespace tavrin::testing
