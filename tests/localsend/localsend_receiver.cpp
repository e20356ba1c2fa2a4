#include "tests/localsend/localsend_receiver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace tavrin::testing {

LocalSendReceiver::LocalSendReceiver(const LocalSendIdentity& identity, std::string folder,
                                     Script script)
    : fingerprint_(identity.fingerprint), folder_(std::move(folder)), script_(std::move(script)) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(identity.certificatePem)));
  tls.setPrivateKey(QSslKey(QByteArray::fromStdString(identity.keyPem), QSsl::Rsa));
  tls.setPeerVerifyMode(QSslSocket::QueryPeer);
  server_.setSslConfiguration(tls);
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
    while (server_.hasPendingConnections()) {
      if (auto* socket = qobject_cast<QSslSocket*>(server_.nextPendingConnection())) serve(socket);
    }
  });
}

FoundLocalSendDevice LocalSendReceiver::found(const std::string& alias,
                                              const std::string& fingerprint) const {
  FoundLocalSendDevice d;
  d.device.alias = alias;
  d.device.fingerprint = fingerprint.empty() ? fingerprint_ : fingerprint;
  d.device.port = server_.serverPort();
  d.address = QHostAddress::LocalHost;
  return d;
}

void LocalSendReceiver::serve(QSslSocket* socket) {
  connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
  if (script_.v1_18 && socket->peerCertificate().isNull()) {
    ++connectionsWithoutCertificate;  // v1.18 refuses a sender without a certificate
    socket->abort();
    return;
  }
  auto buffer = std::make_shared<QByteArray>();
  const auto read = [this, socket, buffer] {
    buffer->append(socket->readAll());
    HttpRequestHead head;
    const auto status = readHttpRequestHead(buffer->toStdString(), head);
    if (status == HttpHeadStatus::bad) {
      socket->write(QByteArray::fromStdString(httpResponse(400)));
      socket->disconnectFromHost();
      return;
    }
    if (status == HttpHeadStatus::incomplete ||
        static_cast<std::uint64_t>(buffer->size()) < head.headBytes + head.contentLength) {
      return;
    }
    disconnect(socket, &QSslSocket::readyRead, nullptr, nullptr);
    handle(socket, head,
           buffer->mid(static_cast<qsizetype>(head.headBytes),
                       static_cast<qsizetype>(head.contentLength)));
  };
  connect(socket, &QSslSocket::readyRead, socket, read);
  if (socket->bytesAvailable() > 0) read();
}

void LocalSendReceiver::handle(QSslSocket* socket, const HttpRequestHead& head,
                               const QByteArray& body) {
  const auto answer = [socket](int status, const std::string& text = {}) {
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    socket->write(QByteArray::fromStdString(httpResponse(status, text)));
    socket->disconnectFromHost();
  };
  if (head.method != "POST") return answer(405);
  if (head.path == "/api/localsend/v2/cancel") {
    if (head.query.count("sessionId") && head.query.at("sessionId") == session_) ++cancels;
    return answer(200);
  }
  if (head.path == "/api/localsend/v2/prepare-upload") {
    ++prepares;
    offer = body.toStdString();
    if (!script_.pin.empty() && (!head.query.count("pin") || head.query.at("pin") != script_.pin)) {
      return answer(401);
    }
    const auto json = nlohmann::json::parse(offer, nullptr, false);
    if (json.is_discarded() || !json.contains("files")) return answer(400);
    // The person decides a while later; a sender that goes meanwhile abandons the offer.
    connect(socket, &QSslSocket::disconnected, this, [this] { offerAbandoned = true; });
    QTimer::singleShot(script_.decideAfterMs, socket, [this, socket, json, answer] {
      disconnect(socket, &QSslSocket::disconnected, this, nullptr);
      if (script_.prepareStatus != 200) return answer(script_.prepareStatus);
      session_ = "session-" + std::to_string(prepares);
      accepted_.clear();
      nlohmann::json tokens = nlohmann::json::object();
      for (const auto& [id, file] : json["files"].items()) {
        const std::string name = file.value("fileName", "");
        if (!script_.accept.empty() && !script_.accept.count(name)) continue;
        const std::string token = "token-" + id;
        accepted_[id] = {token, name, file.value("sha256", ""), file.value("size", 0LL)};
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
    QFile out(QString::fromStdString(folder_ + "/" + file->second.fileName));
    if (!out.open(QIODevice::WriteOnly) || out.write(body) != body.size()) return answer(500);
    received.push_back(file->second.fileName);
    QTimer::singleShot(script_.answerUploadAfterMs, socket, [answer] { answer(200); });
    return;
  }
  answer(404);
}

}  // namespace tavrin::testing
