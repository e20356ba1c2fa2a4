// Quick Share phones found through the desktop's mDNS service, Avahi on the system bus, as
// Debian, Ubuntu and Fedora desktops run it: one browser for the phones' service type while
// the window looks, and a resolver for each phone, whose answers follow its records (a phone
// that scans Tavrin's QR code publishes the code's token afterwards).
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "nearby/quickshare/quickshare_discovery.h"

class OrgFreedesktopAvahiServer2Interface;
class OrgFreedesktopAvahiServiceBrowserInterface;
class OrgFreedesktopAvahiServiceResolverInterface;

namespace tavrin {

class AvahiDiscovery : public QuickShareDiscovery {
  Q_OBJECT
 public:
  explicit AvahiDiscovery(QDBusConnection system);
  ~AvahiDiscovery() override;

  void start() override;
  void stop() override;
  bool running() const override { return running_; }
  std::vector<FoundPhone> phones() const override;

  // At most this many instances are followed: a flood of them costs nothing more.
  static constexpr std::size_t kMaxServices = 64;

 signals:
  // Avahi does not run, or stopped, or refused the browser: the phones are not found this way.
  void unavailable();

 private slots:
  void resolverFound(const QDBusMessage& message);
  void resolverFailed(const QDBusMessage& message);

 private:
  using Key = std::tuple<int, int, QString>;  // interface, protocol, instance name
  struct Followed {
    std::unique_ptr<OrgFreedesktopAvahiServiceResolverInterface> resolver;
    std::optional<FoundPhone> phone;  // once resolved
  };

  void browse(const QString& path);
  void follow(int interface, int protocol, const QString& name, const QString& domain);
  void found(const Key& key, const QDBusMessage& message);
  void forget(const Key& key);
  void fail();
  void freeAll();

  QDBusConnection system_;
  QDBusServiceWatcher watcher_;
  std::unique_ptr<OrgFreedesktopAvahiServer2Interface> server_;
  std::unique_ptr<OrgFreedesktopAvahiServiceBrowserInterface> browser_;
  std::map<Key, Followed> followed_;
  std::map<QString, Key> byPath_;          // each resolver's object path, once Avahi gave it
  std::map<QString, QDBusMessage> early_;  // what a resolver found before its path was known
  bool running_ = false;
  unsigned generation_ = 0;  // of start(): an answer for an earlier look changes nothing
};

}  // namespace tavrin
