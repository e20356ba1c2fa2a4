// The small HTTPS server that LocalSend devices reach this computer at: a device registers
// there, and tells there that its person cancelled a transfer. Anyone on the network can
// connect to it, so it holds whatever comes. A connection is only a descriptor until its first
// bytes arrive (a device's handshake comes at once): at most kMaxWaiting of those, each for
// kFirstBytesMs, the oldest that has sent nothing going first when full. Then it is a TLS
// connection, at most kMaxConnections (when full, the oldest goes), its handshake and request
// finished within kRequestTimeoutMs, requests of at most kMaxRequestBytes. At most kPerAddress
// connections, of either kind, from one address.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <list>
#include <string>
#include <utility>

#include "nearby/localsend/http_request.h"

class QSocketNotifier;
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

  // The TLS connections open now, from anyone; and those that have sent nothing yet.
  size_t connections() const { return open_.size(); }
  size_t waiting() const { return waiting_.size(); }

  static constexpr size_t kPerAddress = 4;
  static constexpr size_t kMaxConnections = 64;
  static constexpr size_t kMaxWaiting = 256;
  static constexpr int kFirstBytesMs = 1000;
  static constexpr int kBacklog = 1024;
  static constexpr int kRequestTimeoutMs = 5000;
  // A registration or a cancel is well under a kilobyte.
  static constexpr size_t kMaxRequestBytes = 64 * 1024;

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  // A connection that has sent nothing yet.
  struct Waiting {
    int descriptor;
    QHostAddress from;
    QSocketNotifier* readable;  // deleted later: it may be the one telling
    qint64 sinceMs;
  };
  using WaitingList = std::list<Waiting>;

  void firstBytes(QSocketNotifier* readable);
  void closeLateWaiting();
  // Closes the oldest waiting connection that has sent nothing; one that has is taken on.
  void makeRoomToWait();
  void closeWaiting(WaitingList::iterator at);
  void serve(QSslSocket* socket);
  void drop(QSslSocket* socket);
  void forget(const QHostAddress& from);

  QSslConfiguration tls_;
  Handler handler_;
  WaitingList waiting_;  // oldest first
  QElapsedTimer clock_;
  QTimer late_;                             // closes the waiting that are past kFirstBytesMs
  std::list<QSslSocket*> open_;             // oldest first
  QHash<QHostAddress, size_t> perAddress_;  // of both
};

}  // namespace tavrin
