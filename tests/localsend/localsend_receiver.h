// A LocalSend receiver for tests, written from the protocol's document: an HTTPS server for the
// upload routes, scripted to answer as a device and its person may (accept all or some files,
// nothing needed, decline, busy, a PIN, too many wrong PINs, an error of its own; or over plain
// HTTP, as the app with encryption off; closing in the middle of an upload, or answering it
// with an error), checking
// what the app checks (the token, the length and, as v1.18 does, the SHA-256, and a client
// certificate on every route).
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nearby/localsend/http_request.h"
#include "nearby/localsend/localsend_discovery.h"
#include "nearby/localsend/localsend_identity.h"

class QSslSocket;

namespace tavrin::testing {

class LocalSendReceiver : public QObject {
  Q_OBJECT
 public:
  struct Script {
    int prepareStatus = 200;       // 200, 204, 403, 409, 429, 500
    std::set<std::string> accept;  // with 200: the file names accepted (none given: all)
    std::string pin;               // asked for (401 until it is given)
    bool v1_18 = true;             // a client certificate on every route, SHA-256 checked
    int decideAfterMs = 0;         // the person answers the offer after this long
    int answerUploadAfterMs = 0;   // each upload is answered after this long
    // Once an upload has come, a new connection is taken only after this long (a device
    // whose system is busy): the kernel holds it meanwhile.
    int slowToTakeConnectionsMs = 0;
    // The person cancels when the upload of this file (0-based) begins: the receiver tells the
    // sender (POST /cancel on the port its offer named) and drops the upload.
    int cancelAtFile = -1;
    // The device's own faults at the upload of this file (0-based): it closes the connection
    // as the upload begins, without an answer; or it takes the file and answers an error.
    int closeAtFile = -1;
    int failAtFile = -1;
    // Encryption off, as the app may be set: plain HTTP, no certificate, announced as "http".
    bool http = false;
  };
  // Listens on `address:port` (any free port when 0).
  LocalSendReceiver(const LocalSendIdentity& identity, std::string folder, Script script,
                    const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
  quint16 port() const { return server_->serverPort(); }
  // Answers /register and /info as this device (none: 404, as only its upload routes).
  void describeAs(LocalSendSelf self) { self_ = std::move(self); }

  // As discovery would have found it, announcing `fingerprint` (its own unless told).
  FoundLocalSendDevice found(const std::string& alias, const std::string& fingerprint = {}) const;

  std::vector<std::string> received;  // file names written to the folder, in order
  int prepares = 0;                   // preparations that reached it
  int cancels = 0;                    // /cancel calls for its session
  int connectionsWithoutCertificate = 0;
  bool offerAbandoned = false;          // the sender went away while the person decided
  bool cancelledWhileDeciding = false;  // told by a /cancel before there was a session
  std::string offer;                    // the last preparation's body
  // Told of each thing that happens: "offer", "received NAME", "cancel", "abandoned",
  // "no certificate", "person cancelled".
  std::function<void(const std::string&)> onEvent;

 private:
  void serve(QSslSocket* socket);
  void handle(QSslSocket* socket, const HttpRequestHead& head, const QByteArray& body);
  void event(const std::string& what);
  void personCancels(QSslSocket* upload);

  std::string fingerprint_;
  std::string folder_;
  Script script_;
  QSslConfiguration tls_;
  std::unique_ptr<QTcpServer> server_;
  QNetworkAccessManager http_;
  std::optional<LocalSendSelf> self_;
  std::string session_;
  QHostAddress offerer_;    // who made the last offer
  quint16 senderPort_ = 0;  // where the sender listens, as its offer says
  struct Accepted {
    std::string token, fileName, sha256;
    std::int64_t size = 0;
    int index = 0;  // in the offer
  };
  std::map<std::string, Accepted> accepted_;  // by file id
};

}  // namespace tavrin::testing
