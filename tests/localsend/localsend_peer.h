// A LocalSend device for tests, written from the protocol's document: it hears the multicast
// group and answers an announcement as each version of the app does (v1.18: a registration
// over HTTPS with its certificate; v1.17: a multicast reply), and announces itself.
#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QUdpSocket>
#include <functional>
#include <string>

#include "nearby/localsend/localsend_identity.h"
#include "nearby/localsend/localsend_messages.h"

namespace tavrin::testing {

class LocalSendPeer : public QObject {
  Q_OBJECT
 public:
  enum class Version { v1_17, v1_18 };
  // `folder` keeps its identity; `port` is the one it says it serves on.
  LocalSendPeer(Version version, std::string alias, const std::string& folder, quint16 port = 53318,
                quint16 groupPort = kLocalSendPort);

  void announce();
  // Registers with `host:port` as a v1.18 device does, saying `claimedFingerprint` in the body.
  void registerWith(const QString& host, quint16 port, const std::string& claimedFingerprint);

  const std::string& fingerprint() const { return identity_.fingerprint; }
  // Announces and answers with this fingerprint instead of its certificate's (a device that
  // is not what it says).
  void claimFingerprint(const std::string& fingerprint) { self_.fingerprint = fingerprint; }
  // Says it serves on this port.
  void servesOn(quint16 port) { self_.port = port; }
  // Says it has encryption off: plain HTTP.
  void speaksHttp() { self_.https = false; }
  // Answers to announcements that it heard on the group from others.
  int groupAnswersHeard = 0;
  std::function<void()> onGroupAnswer;  // each time one is heard
  LocalSendSelf self() const { return self_; }

  int registrations = 0;            // registrations answered with 200
  int answeredStatus = 0;           // the status of the last registration
  std::string listenerFingerprint;  // the certificate that the registration met
  std::string listenerAnswer;       // what it answered

 private:
  void hear();

  Version version_;
  LocalSendIdentity identity_;
  LocalSendSelf self_;
  quint16 groupPort_;
  QSslConfiguration tls_;
  QUdpSocket udp_;
  QNetworkAccessManager http_;
};

}  // namespace tavrin::testing
