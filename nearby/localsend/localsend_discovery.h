// Finds LocalSend devices on the local network while the send window wants them: announces
// this computer to LocalSend's multicast group, hears the devices' announcements and replies
// (a v1.17 device replies there), and answers their registrations on a small HTTPS listener
// (a v1.18 device registers there, with its certificate). A device whose person cancels a
// transfer says so there too. A device that announces itself is answered as the protocol asks:
// registered with, or where that fails, replied to on the group.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <QUdpSocket>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nearby/localsend/localsend_identity.h"
#include "nearby/localsend/localsend_listener.h"
#include "nearby/localsend/localsend_messages.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace tavrin {

struct FoundLocalSendDevice {
  LocalSendDevice device;  // its fingerprint is its certificate's where it showed one
  QHostAddress address;
  qint64 lastSeenMs = 0;        // on the monotonic clock
  qint64 answeredMs = -1;       // when its announcement was last answered
  bool addedByAddress = false;  // the user added it: kept for the run, heard from or not
};

// What a device is known by: its upper-case fingerprint, apart for a device with encryption
// off (an HTTP device's fingerprint is any string it likes, so it can never stand in for an
// HTTPS device that has the same one).
std::string localSendDeviceKey(const LocalSendDevice& device);

class LocalSendDiscovery : public QObject {
  Q_OBJECT
 public:
  // `port`: where to listen and announce (LocalSend's own unless a test says otherwise);
  // `forgetMs`: how long a device that is heard from no more stays listed.
  LocalSendDiscovery(const LocalSendIdentity& identity, LocalSendSelf self,
                     quint16 port = kLocalSendPort, qint64 forgetMs = kForgetMs);
  ~LocalSendDiscovery() override;

  // Listens and announces this computer: at once, after 0.5 s and after 2 s, as the LocalSend
  // app does; again while it runs, every kReannounceMs. Calling it again starts a new round.
  void start();
  // Stops listening and announcing; the devices found stay until they are forgotten.
  void stop();
  bool running() const { return running_; }

  // Asks the device at `address` ("192.168.1.20" or "192.168.1.20:53317"; an IP address, never
  // a name to look up) who it is, as LocalSend's registration does, for a network where the
  // multicast group does not reach it: over HTTPS, where the certificate it shows is the
  // device from then on, and over HTTP where it answers only that (its encryption is off).
  // `done` once, on the event loop: nothing when it was added, else why not.
  void addAt(const std::string& address, std::function<void(const Status&)> done);

  // The devices heard from in the last kForgetMs and those added by address, newest first.
  std::vector<FoundLocalSendDevice> devices() const;
  // The HTTPS listener's port (LocalSend's, or another when that one is taken); 0 when none.
  quint16 listenerPort() const;
  // This computer as it tells devices, with the port it really listens on.
  const LocalSendSelf& self() const { return self_; }

  static constexpr int kReannounceMs = 10000;
  static constexpr qint64 kForgetMs = 60000;
  // The most devices heard from kept at once: past it the one heard from longest ago goes,
  // whatever a flood of announcements brings.
  static constexpr size_t kMaxDevices = 64;
  // Changes come together: the list is told at most this often.
  static constexpr int kChangeMs = 250;
  // Registrations with announcing devices under way at once, and begun in a second; past
  // it, and for a device or a source address answered in the last kReannounceMs, none (the
  // group's reply still goes, once per kChangeMs for all).
  static constexpr size_t kMaxAnswering = 4;

 signals:
  void changed();  // a device was found, heard from again, or forgotten
  // A device asked to cancel a transfer: from `address`, with the fingerprint of the
  // certificate it showed (empty when none).
  void cancelAsked(const QHostAddress& address, const std::string& fingerprint);

 private:
  void announce();
  void readDatagrams();
  LocalSendAnswer answerRequest(const LocalSendRequest& request);
  FoundLocalSendDevice& found(LocalSendDevice device, const QHostAddress& address);
  // Drops the devices not heard from in forgetMs_ (not those the user added).
  void forget();
  void answerAnnouncement(FoundLocalSendDevice& device);
  // Whether an announcement from `source` may be answered: another host's, never a loopback
  // address or this computer's own (a local program would have Tavrin post wherever it says).
  bool answerable(const QHostAddress& source);
  void replyOnGroup();
  // This computer's description on every multicast interface: an announcement or a reply.
  void sayOnGroup(bool announcement);
  // POSTs this computer's description to `/register` of `address:port`, `https` or not;
  // `pinned`: the only fingerprint an HTTPS device may show (none: any, which is then the
  // device).
  QNetworkReply* registerAt(const QHostAddress& address, quint16 port, bool https,
                            const std::string& pinned);
  void addOverHttp(const QHostAddress& host, quint16 port, const std::string& typed,
                   std::function<void(const Status&)> done);
  QNetworkAccessManager& http();

  QSslConfiguration tls_;
  LocalSendSelf self_;
  quint16 port_;
  QUdpSocket udp_;
  std::unique_ptr<LocalSendListener> listener_;
  QTimer reannounce_;
  QTimer forget_;
  QTimer change_;  // the coalesced changed()
  QTimer reply_;   // the coalesced reply on the group
  qint64 forgetMs_;
  bool running_ = false;
  size_t answering_ = 0;
  std::deque<qint64> answerTimes_;               // when the registrations of the last second began
  QHash<QHostAddress, qint64> answeredSources_;  // when each source was last registered with
  QList<QHostAddress> own_;                      // this computer's addresses
  qint64 ownReadMs_ = -1;
  std::map<std::string, FoundLocalSendDevice> devices_;  // by localSendDeviceKey
  std::unique_ptr<QNetworkAccessManager> http_;          // registrations, made when first needed
};

// The address as IPv4 where it is one (not ::ffff:a.b.c.d).
QHostAddress plainAddress(const QHostAddress& address);

// The certificate's fingerprint as LocalSend writes it (SHA-256 of the DER, upper-case hex).
std::string localSendFingerprint(const class QSslCertificate& certificate);

}  // namespace tavrin
