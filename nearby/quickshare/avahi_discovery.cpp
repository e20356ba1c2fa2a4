/*
 * Keeps a live list of the phones that Avahi announces under quickshare::kServiceType, over D-Bus
 * calls answered later. start prepares a browser; each service it reports gets an entry in
 * followed_ and a resolver, whose answers fill in the entry's phone for phones() to read. Resolver
 * signals come in for all paths and are matched through byPath_, while early_ keeps those whose
 * path is not known yet. As stop or fail may come between a call and its answer, a generation
 * number ties answers to the run that asked. Listeners read phones() again on changed; after
 * unavailable nothing runs until the next start.
 */
#include "nearby/quickshare/avahi_discovery.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QTimer>
#include <algorithm>

#include "avahi_proxy.h"
#include "nearby/quickshare/quickshare_keys.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

const QString kAvahi = QStringLiteral("org.freedesktop.Avahi");
constexpr int kAnyInterface = -1;
constexpr int kAnyProtocol = -1;
constexpr int kIPv4 = 0;  // the addresses a phone is sent to
constexpr int kAvahiCallTimeoutMs = 3000;

}  // namespace

AvahiDiscovery::AvahiDiscovery(QDBusConnection system)
    : system_(std::move(system)),
      watcher_(kAvahi, system_, QDBusServiceWatcher::WatchForUnregistration) {
  qDBusRegisterMetaType<QList<QByteArray>>();
  // The browser and the resolvers live in the daemon and are gone with it, so its leaving the bus
  // ends the run like any other failure.
  connect(&watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
    if (running_) fail();
  });
  // Every resolver's, whatever its path: Avahi 0.8 sends what a prepared resolver finds
  // before the resolver's path is known here, and even before it is started.
  const QString resolver = QStringLiteral("org.freedesktop.Avahi.ServiceResolver");
  system_.connect(kAvahi, QString(), resolver, QStringLiteral("Found"), this,
                  SLOT(resolverFound(QDBusMessage)));
  system_.connect(kAvahi, QString(), resolver, QStringLiteral("Failure"), this,
                  SLOT(resolverFailed(QDBusMessage)));
}

AvahiDiscovery::~AvahiDiscovery() {
  stop();
}

void AvahiDiscovery::start() {
  if (running_) return;
  running_ = true;
  // Both stop and fail raise the number as well. If one run has 5, stop makes it 6 and the next
  // start 7: an answer meant for 5 is then dropped, although running_ is true again.
  const unsigned generation = ++generation_;
  if (!system_.isConnected()) {
    // Put on the event loop so that changed and unavailable are not emitted while the caller is
    // still inside start.
    QTimer::singleShot(0, this, [this, generation] {
      if (generation == generation_ && running_) fail();
    });
    return;
  }
  server_ =
      std::make_unique<OrgFreedesktopAvahiServer2Interface>(kAvahi, QStringLiteral("/"), system_);
  server_->setTimeout(kAvahiCallTimeoutMs);
  // Asked without waiting; an Avahi that is not there, or older than 0.8 (without Server2's
  // prepared browsers), answers with an error at once.
  whenAnswered(
      server_->ServiceBrowserPrepare(kAnyInterface, kAnyProtocol,
                                     QString::fromLatin1(quickshare::kServiceType), QString(), 0),
      this, [this, generation](const QDBusPendingReply<QDBusObjectPath>& reply) {
        if (generation != generation_ || !running_) return;
        if (reply.isError()) {
          fail();
          return;
        }
        browse(reply.value().path());
      });
}

void AvahiDiscovery::browse(const QString& path) {
  browser_ = std::make_unique<OrgFreedesktopAvahiServiceBrowserInterface>(kAvahi, path, system_);
  browser_->setTimeout(kAvahiCallTimeoutMs);
  using Browser = OrgFreedesktopAvahiServiceBrowserInterface;
  connect(browser_.get(), &Browser::ItemNew, this,
          [this](int interface, int protocol, const QString& name, const QString&,
                 const QString& domain, uint) { follow(interface, protocol, name, domain); });
  connect(browser_.get(), &Browser::ItemRemove, this,
          [this](int interface, int protocol, const QString& name, const QString&, const QString&,
                 uint) {
            forget({interface, protocol, name});
          });
  connect(browser_.get(), &Browser::Failure, this, [this](const QString&) { fail(); });
  // Its signals are subscribed to by now: only then does it start.
  browser_->Start();
}

void AvahiDiscovery::follow(int interface, int protocol, const QString& name,
                            const QString& domain) {
  // A service heard on interfaces 2 and 3 makes two keys, each with its own resolver; phones()
  // merges them by id.
  const Key key{interface, protocol, name};
  if (followed_.count(key) || followed_.size() >= kMaxServices) return;
  const unsigned generation = generation_;
  // The empty entry takes the place before the answer comes: a repeated ItemNew finds it and asks
  // nothing twice, and it already counts towards kMaxServices.
  followed_[key];
  whenAnswered(server_->ServiceResolverPrepare(interface, protocol, name,
                                               QString::fromLatin1(quickshare::kServiceType),
                                               domain, kIPv4, 0),
               this, [this, generation, key](const QDBusPendingReply<QDBusObjectPath>& reply) {
                 const auto it = followed_.find(key);
                 // The service may have been removed while the call was out; its answer must not
                 // bring the entry back.
                 if (generation != generation_ || it == followed_.end() || reply.isError()) return;
                 using Resolver = OrgFreedesktopAvahiServiceResolverInterface;
                 const QString path = reply.value().path();
                 auto resolver = std::make_unique<Resolver>(kAvahi, path, system_);
                 // From here resolverFound can match this path by itself; what came in sooner is
                 // taken from early_ below.
                 byPath_[path] = key;
                 resolver->Start();
                 it->second.resolver = std::move(resolver);
                 if (const auto early = early_.find(path); early != early_.end()) {
                   // Copied first, as the erase destroys the stored message.
                   const QDBusMessage message = early->second;
                   early_.erase(early);
                   found(key, message);
                 }
               });
}

void AvahiDiscovery::resolverFound(const QDBusMessage& message) {
  if (!running_) return;
  const auto known = byPath_.find(message.path());
  if (known == byPath_.end()) {
    // Signals of resolvers that other programs made can arrive here too, so the number of waiting
    // paths is bounded. A later message for a waiting path replaces the earlier one while there is
    // room.
    if (early_.size() < kMaxServices) early_[message.path()] = message;
    return;
  }
  found(known->second, message);
}

// Found again whenever the phone's records change.
void AvahiDiscovery::found(const Key& key, const QDBusMessage& message) {
  const auto it = followed_.find(key);
  const QList<QVariant> args = message.arguments();
  // The signature is checked before any argument is read by position: it ensures that 7 is the
  // address as text, 8 the 16-bit port and 9 the TXT records as a list of byte arrays.
  if (it == followed_.end() || message.signature() != QLatin1String("iissssisqaayu")) return;
  std::vector<std::string> texts;
  for (const QByteArray& text : qdbus_cast<QList<QByteArray>>(args.at(9)))
    texts.push_back(text.toStdString());
  it->second.phone =
      phoneFrom(args.at(2).toString().toStdString(), args.at(5).toString().toStdString(),
                QHostAddress(args.at(7).toString()), static_cast<quint16>(args.at(8).toUInt()),
                texts, localNetworks(), {args.at(0).toInt(), {}});
  emit changed();
}

// A phone that no longer answers is not listed, although the browser may still hold it.
void AvahiDiscovery::resolverFailed(const QDBusMessage& message) {
  const auto known = byPath_.find(message.path());
  if (!running_ || known == byPath_.end()) return;
  const auto it = followed_.find(known->second);
  if (it == followed_.end() || !it->second.phone) return;
  // Only the phone is cleared. The entry and its resolver stay, so a later Found lists the phone
  // again.
  it->second.phone.reset();
  emit changed();
}

void AvahiDiscovery::forget(const Key& key) {
  const auto it = followed_.find(key);
  if (it == followed_.end()) return;
  // Without a resolver the prepare call is still out, and there is no path to drop or object to
  // free yet.
  if (it->second.resolver) {
    byPath_.erase(it->second.resolver->path());
    it->second.resolver->Free();
  }
  // Read before the erase destroys the entry; listeners are told only when a phone really leaves
  // the list.
  const bool listed = it->second.phone.has_value();
  followed_.erase(it);
  if (listed) emit changed();
}

// Clears everything before it emits, so a listener that calls phones() on either signal gets an
// empty list. stop does the same clearing but emits nothing.
void AvahiDiscovery::fail() {
  freeAll();
  running_ = false;
  ++generation_;
  emit changed();
  emit unavailable();
}

void AvahiDiscovery::stop() {
  if (!running_) return;
  running_ = false;
  ++generation_;
  freeAll();
}

// Runs at any stage of a start: the browser may not exist yet, and an entry may still lack its
// resolver. The Free calls go out through the proxies, so they come before the proxies are
// destroyed.
void AvahiDiscovery::freeAll() {
  // Avahi frees what a client made when the client goes too; this is for a program that stays.
  for (auto& [key, entry] : followed_) {
    if (entry.resolver) entry.resolver->Free();
  }
  followed_.clear();
  byPath_.clear();
  early_.clear();
  if (browser_) browser_->Free();
  browser_.reset();
  server_.reset();
}

std::vector<FoundPhone> AvahiDiscovery::phones() const {
  // Of several entries with one id, the first in the order of followed_ stands for the phone. When
  // that entry is forgotten, the next call lists another one, so the phone stays as long as one
  // interface still hears it.
  std::vector<FoundPhone> out;
  if (!running_) return out;
  for (const auto& [key, entry] : followed_) {
    if (!entry.phone) continue;
    // The same phone heard on two interfaces is one.
    const bool seen = std::any_of(out.begin(), out.end(),
                                  [&](const FoundPhone& p) { return p.id == entry.phone->id; });
    if (!seen) out.push_back(*entry.phone);
  }
  return out;
}

}  // namespace tavrin
