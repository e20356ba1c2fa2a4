// How Quick Share phones on the local network are found while the send window looks: the
// desktop's mDNS (Avahi) or Tavrin's own, each listing a phone by the name it publishes, or by
// its host's when it publishes none, until it withdraws.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin {

struct FoundPhone {
  std::string id;    // its mDNS instance: unique on the network
  std::string name;  // as its person knows it
  QHostAddress address;
  quint16 port = 0;
  std::string qrData;  // the token it advertises after a QR code was scanned
};

class QuickShareDiscovery : public QObject {
  Q_OBJECT
 public:
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool running() const = 0;
  virtual std::vector<FoundPhone> phones() const = 0;

 signals:
  void changed();
};

// The networks this computer is on, as address, prefix and interface (loopback aside), and
// its own addresses: asked of the system each time.
struct LocalNetwork {
  QHostAddress address;
  int prefix = 0;
  int interfaceIndex = 0;
};
struct LocalNetworks {
  std::vector<LocalNetwork> networks;
  std::vector<QHostAddress> own;
};
LocalNetworks localNetworks();

// Where an answer was heard: on an interface (by its index), from a sender; 0 or null where
// it is not known.
struct AnswerOrigin {
  int interfaceIndex = 0;
  QHostAddress sender;
};

// What an mDNS service instance says, as a phone to list: nothing when it is not a Quick Share
// one, or its address is not on the network of `networks` that the answer came from, or is
// this computer's own (a forged answer points a send nowhere else).
// `texts`: its TXT record's strings.
std::optional<FoundPhone> phoneFrom(const std::string& instance, const std::string& host,
                                    const QHostAddress& address, quint16 port,
                                    const std::vector<std::string>& texts,
                                    const LocalNetworks& networks, const AnswerOrigin& origin);

}  // namespace tavrin
