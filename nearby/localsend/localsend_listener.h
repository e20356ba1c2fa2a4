// The small HTTPS server that LocalSend devices reach this computer at: a device registers
// there, and tells there that its person cancelled a transfer. Anyone on the network can
// connect to it, so it holds whatever comes: at most kPerAddress connections from one address
// and kMaxConnections in all (when full, the oldest goes for the newest), a handshake and a
// request each finished within kRequestTimeoutMs, requests of at most kMaxRequestBytes.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <functional>
#include <list>
#include <string>
#include <utility>

#include "nearby/localsend/http_request.h"

class QSslSocket;

namespace tavrin {

struct LocalSendRequest {
  HttpRequestHead head;
  std::string body;
  QHostAddress from;        // IPv4 where it is one
  std::string fingerprint;  // of the certificate the device showed; empty when none
};

// The status of the answer and its body.
using LocalSendAnswer = std::pair<int, std::string>;

class LocalSendListener : public QTcpServer {
  Q_OBJECT
 public:
  using Handler = std::function<LocalSendAnswer(const LocalSendRequest&)>;
  LocalSendListener(QSslConfiguration tls, Handler handler, QObject* parent = nullptr);
  ~LocalSendListener() override;

  // The connections open now, from anyone.
  size_t connections() const { return open_.size(); }

  static constexpr size_t kPerAddress = 4;
  static constexpr size_t kMaxConnections = 64;
  static constexpr int kBacklog = 1024;
  static constexpr int kRequestTimeoutMs = 5000;
  // A registration or a cancel is well under a kilobyte.
  static constexpr size_t kMaxRequestBytes = 64 * 1024;

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  void serve(QSslSocket* socket);
  void drop(QSslSocket* socket);

  QSslConfiguration tls_;
  Handler handler_;
  std::list<QSslSocket*> open_;             // oldest first
  QHash<QHostAddress, size_t> perAddress_;  // of the open ones
};

}  // namespace tavrin
