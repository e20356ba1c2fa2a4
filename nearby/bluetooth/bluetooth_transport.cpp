/*
 * Sends files to paired Bluetooth devices through BlueZ on the system bus and obexd on the session
 * bus. Signals from both services keep the device list and the running state current; refresh
 * rebuilds the list from BlueZ's whole object tree. A send opens one Object Push session and
 * passes the files one by one: sendNext starts a transfer, transferStatus hears of its end and
 * calls sendNext again, and finish reports the outcome. The state of a send lives in single
 * members, so there is room for one at a time, and done_ is also the mark that one is under way.
 */
#include "nearby/bluetooth/bluetooth_transport.h"

#include <QDBusObjectPath>

#include "core/text_template.h"
#include "nearby/dbus_failure_text.h"
#include "obex_proxy.h"
#include "object_manager_proxy.h"
#include "platform/linux/translation.h"
#include "platform/qt/dbus/bus_daemon.h"
#include "platform/qt/dbus/dbus_call.h"

namespace tavrin {
namespace {

const QString kBluez = "org.bluez";
const QString kObex = "org.bluez.obex";
const QString kObjectPushUuid = "00001105-0000-1000-8000-00805f9b34fb";
const QString kProperties = "org.freedesktop.DBus.Properties";

QDBusServiceWatcher::WatchMode ownerChanges() {
  return QDBusServiceWatcher::WatchForOwnerChange;
}

}  // namespace

BluetoothTransport::BluetoothTransport(QDBusConnection system, QDBusConnection session, int stallMs,
                                       int callTimeoutMs)
    : system_(system),
      session_(session),
      stallMs_(stallMs),
      callTimeoutMs_(callTimeoutMs),
      bluezWatcher_(kBluez, system, ownerChanges()),
      obexWatcher_(kObex, session, ownerChanges()),
      objects_(std::make_unique<OrgFreedesktopDBusObjectManagerInterface>(kBluez, "/", system)),
      obexClient_(
          std::make_unique<OrgBluezObexClient1Interface>(kObex, "/org/bluez/obex", session)) {
  registerDBusTypes();
  objects_->setTimeout(callTimeoutMs);
  obexClient_->setTimeout(callTimeoutMs);
  // Restarted at each sign of progress, so it fires only after stallMs_ without news. The call
  // timeout is separate and limits one D-Bus call.
  stall_.setSingleShot(true);
  connect(&stall_, &QTimer::timeout, this, [this] { finish(Status(Reason::timedOut)); });
  // Signals are connected before the services are asked for, so that one starting in between is
  // not missed.
  followServices();
  followObjects();
  askWhatRuns();
}

BluetoothTransport::~BluetoothTransport() = default;

// BlueZ and OBEX coming and going.
void BluetoothTransport::followServices() {
  connect(&bluezWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            // An empty new owner means that the service left the bus. The list is cleared here
            // because refresh returns at once without BlueZ.
            bluez_ = !owner.isEmpty();
            if (!bluez_) devices_.clear();
            refresh();
            emit changed();
          });
  connect(&obexWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            obex_ = !owner.isEmpty();
            // The session went with the service, so the send ends now instead of waiting for the
            // stall timer. As obex_ is already false, endSession skips RemoveSession, a call that
            // could start the service again.
            if (!obex_ && done_) finish(Status(Reason::stopped));
            emit changed();
          });
}

// Devices, adapters and transfers changing.
void BluetoothTransport::followObjects() {
  using Objects = OrgFreedesktopDBusObjectManagerInterface;
  connect(objects_.get(), &Objects::InterfacesAdded, this, &BluetoothTransport::refresh);
  connect(objects_.get(), &Objects::InterfacesRemoved, this, &BluetoothTransport::refresh);
  // The empty path matches every object, so one subscription covers all adapters and devices,
  // including those that appear later.
  system_.connect(kBluez, QString(), kProperties, "PropertiesChanged", this,
                  SLOT(deviceChanged(QString, QVariantMap, QStringList)));
  session_.connect(kObex, QString(), kProperties, "PropertiesChanged", this,
                   SLOT(transferChanged(QString, QVariantMap, QStringList)));
}

// Whether the services run now, and whether OBEX can be started on demand.
void BluetoothTransport::askWhatRuns() {
  // An error counts as not running. On a bus that is not connected nothing is asked, and the flag
  // stays as it was.
  const auto hasOwner = [this](QDBusConnection& bus, const QString& name, bool* flag) {
    if (!bus.isConnected()) return;
    // Counts the questions still open; each answer, even an error, takes its own back.
    ++asking_;
    whenAnswered(askNameHasOwner(bus, name, callTimeoutMs_), this,
                 [this, flag](const QDBusPendingReply<bool>& reply) {
                   --asking_;
                   *flag = !reply.isError() && reply.value();
                   refresh();
                   emit changed();
                 });
  };
  hasOwner(system_, kBluez, &bluez_);
  hasOwner(session_, kObex, &obex_);
  // The bus starts an activatable service on the first call to it, so obexd can be usable without
  // running yet.
  if (session_.isConnected()) {
    ++asking_;
    whenAnswered(askActivatableNames(session_, callTimeoutMs_), this,
                 [this](const QDBusPendingReply<QStringList>& reply) {
                   --asking_;
                   obexActivatable_ = !reply.isError() && reply.value().contains(kObex);
                   emit changed();
                 });
  }
}

void BluetoothTransport::refresh() {
  if (!bluez_) return;
  // Only the answer to the latest request counts. If two changes in a row ask as 5 and 6, the
  // answer to 5 is dropped, even if it comes last.
  const unsigned generation = ++generation_;
  whenAnswered(objects_->GetManagedObjects(), this,
               [this, generation](const QDBusPendingReply<DBusManagedObjects>& reply) {
                 if (generation != generation_) return;
                 // Set before the error check: a failed request also counts as an answer, and the
                 // former list stays.
                 listed_ = true;
                 if (reply.isError()) return;
                 const DBusManagedObjects objects = reply.value();
                 std::vector<NearbyDevice> found;
                 // Each entry maps an object's path to its interfaces and their properties;
                 // adapters and other objects without Device1 are passed over.
                 for (auto it = objects.begin(); it != objects.end(); ++it) {
                   const auto device = it.value().find("org.bluez.Device1");
                   if (device == it.value().end()) continue;
                   const QVariantMap& p = device.value();
                   // Only what can receive now: on an adapter that is there and powered, paired,
                   // not blocked, offering Object Push.
                   const auto adapter = objects.find(p.value("Adapter").value<QDBusObjectPath>());
                   // A missing interface or property reads as false, so an adapter that does not
                   // say it is powered counts as off.
                   const bool powered =
                       adapter != objects.end() &&
                       adapter.value().value("org.bluez.Adapter1").value("Powered").toBool();
                   const QStringList uuids = p.value("UUIDs").toStringList();
                   if (!powered || !p.value("Paired").toBool() || p.value("Blocked").toBool() ||
                       !uuids.contains(kObjectPushUuid, Qt::CaseInsensitive)) {
                     continue;
                   }
                   // The first of the three that is present: the alias, which the user can set,
                   // then the device's own name, then the address.
                   const QString name =
                       p.value("Alias", p.value("Name", p.value("Address"))).toString();
                   // The address serves as the id, which send hands to CreateSession.
                   found.push_back({p.value("Address").toString().toStdString(), name.toStdString(),
                                    "Bluetooth"});
                 }
                 devices_ = std::move(found);
                 emit changed();
               });
}

// Only what changes the list: signal strength and the like arrive often while scanning.
void BluetoothTransport::deviceChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList&) {
  if (interface == "org.bluez.Adapter1" && changed.contains("Powered")) {
    refresh();
    return;
  }
  if (interface != "org.bluez.Device1") return;
  // Keep these in step with the device properties refresh filters and names by: a change to one
  // that is not listed here would go unseen until something else caused a refresh.
  for (const char* key : {"Paired", "Blocked", "UUIDs", "Alias", "Name"}) {
    if (changed.contains(key)) {
      refresh();
      return;
    }
  }
}

void BluetoothTransport::send(const NearbyDevice& device, const std::vector<std::string>& paths,
                              Handlers handlers) {
  done_ = std::move(handlers.done);
  progress_ = std::move(handlers.progress);
  paths_ = paths;
  next_ = 0;
  // Started before connecting, so that the stall limit covers CreateSession too.
  stall_.start(stallMs_);
  const auto session =
      obexClient_->CreateSession(QString::fromStdString(device.id), {{"Target", "opp"}});
  whenAnswered(session, this, [this](const QDBusPendingReply<QDBusObjectPath>& reply) {
    if (!done_) return;
    if (reply.isError()) {
      finish(dbusFailure(reply.reply(), Reason::unreachable));
      return;
    }
    sessionPath_ = reply.value().path();
    sendNext();
  });
}

// next_ is both the index of the file to send and the number already complete. With three paths it
// sends at 0, 1 and 2 and finishes with success at 3; an empty list succeeds as soon as the
// session is open.
void BluetoothTransport::sendNext() {
  if (next_ == paths_.size()) {
    finish(Status());
    return;
  }
  if (progress_) progress_({static_cast<int>(next_), static_cast<int>(paths_.size()), 0});
  stall_.start(stallMs_);
  OrgBluezObexObjectPush1Interface push(kObex, sessionPath_, session_);
  // Made afresh for each file, the proxy needs its timeout set each time. It may go out of scope
  // before the reply, which the pending call holds.
  push.setTimeout(callTimeoutMs_);
  using Transfer = QDBusPendingReply<QDBusObjectPath, QVariantMap>;
  whenAnswered(push.SendFile(QString::fromStdString(paths_[next_])), this,
               [this](const Transfer& reply) {
                 if (!done_) return;
                 if (reply.isError()) {
                   finish(dbusFailure(reply.reply()));
                   return;
                 }
                 transferPath_ = reply.argumentAt<0>().path();
                 QVariantMap props = reply.argumentAt<1>();
                 // What obexd said of the transfer before its reply was handled here counts.
                 if (const auto early = heardEarly_.find(transferPath_); early != heardEarly_.end())
                   props.insert(early->second);
                 heardEarly_.clear();
                 // Later signals carry only the properties that changed, so the size is kept for
                 // working out the progress.
                 currentSize_ = props.value("Size").toULongLong();
                 // A small file may be through already, and no further signal would then move the
                 // send on. If the reply says "queued" but "complete" was heard early, the merged
                 // status is "complete" and is handled here.
                 const QString status = props.value("Status").toString();
                 if (status == "complete" || status == "error")
                   transferStatus(status, props.value("Transferred").toULongLong(), currentSize_);
               });
}

void BluetoothTransport::transferChanged(const QString& interface, const QVariantMap& changed,
                                         const QStringList&) {
  if (!done_ || interface != "org.bluez.obex.Transfer1") return;
  if (transferPath_.isEmpty()) {
    // SendFile's reply, which names the transfer, may be handled after the transfer's first
    // changes: they are kept until then (a few, of transfers of this session alone).
    const QString path = message().path();
    if (!sessionPath_.isEmpty() && path.startsWith(sessionPath_ + "/") && heardEarly_.size() < 8)
      heardEarly_[path].insert(changed);
    return;
  }
  if (message().path() != transferPath_) return;
  // A signal without the size falls back on the one kept from SendFile's reply.
  const qulonglong size = changed.value("Size", currentSize_).toULongLong();
  transferStatus(changed.value("Status").toString(), changed.value("Transferred").toULongLong(),
                 size);
}

void BluetoothTransport::transferStatus(const QString& status, qulonglong transferred,
                                        qulonglong size) {
  stall_.start(stallMs_);  // any news is progress
  if (status == "complete") {
    // Cleared before the next file starts, so that the next transfer's first signals are kept as
    // early news instead of being compared with the old path and lost.
    transferPath_.clear();
    ++next_;
    sendNext();
  } else if (status == "error") {
    // obexd says no more than that.
    finish(Status(Reason::peerFailed, "error", std::to_string(next_ + 1)));
  } else if (progress_ && size > 0) {
    // The share of the current file alone, from 0 to 1: 250 of 1000 bytes give 0.25. A size of 0
    // is kept out above, as it would divide by zero.
    progress_({static_cast<int>(next_), static_cast<int>(paths_.size()),
               static_cast<double>(transferred) / static_cast<double>(size)});
  }
}

void BluetoothTransport::cancel() {
  if (!done_) return;
  // Dropped without being called: whoever cancels gets no outcome, and from here on signals of the
  // transfer are ignored.
  done_ = nullptr;
  if (!transferPath_.isEmpty()) {
    // Has to come before endSession, which clears the transfer's path.
    OrgBluezObexTransfer1Interface(kObex, transferPath_, session_).Cancel();
  }
  endSession();
}

void BluetoothTransport::finish(const Status& status) {
  auto done = std::move(done_);
  // A moved-from std::function may still hold something, so it is emptied explicitly; the other
  // methods test it to see whether a send is under way.
  done_ = nullptr;
  endSession();
  // After a failure, the files obexd said were complete went; the rest did not.
  SendOutcome outcome{status, {}};
  // If the third of three files fails, next_ is 2 and the first two paths are listed. After a
  // success the set stays empty, since the status already says that all went.
  if (!status.ok())
    outcome.delivered.emplace(paths_.begin(), paths_.begin() + static_cast<std::ptrdiff_t>(next_));
  // Called from the event loop, not from within finish, so the handler can start another send
  // without running inside the method that ended this one. Bound to this object, it is not called
  // if the transport is destroyed first.
  if (done) QTimer::singleShot(0, this, [done, outcome] { done(outcome); });
}

std::string BluetoothTransport::noDeviceAdvice() const {
  return translated(
      "Bluetooth is on, but no paired device that takes files is in reach: pair the phone in "
      "the Bluetooth settings.");
}

std::string BluetoothTransport::failureText(const Status& status, const std::string& device) const {
  const TextValue name{"device", device};
  switch (status.reason()) {
    case Reason::timedOut:
      return fillText(translated("The transfer to {device} stopped making progress."), {name});
    case Reason::stopped:
      return fillText(translated("Bluetooth file transfer stopped while sending to {device}."),
                      {name});
    case Reason::unreachable:
      return fillText(translated("Could not connect to {device}: {reason}"),
                      {name, {"reason", dbusFailureText(status)}});
    case Reason::peerFailed:
      // The subject is the file's number counted from 1: a failure at next_ 1 of three files reads
      // as 2 of 3. paths_ must therefore outlast the send.
      return fillText(translated("Sending {file} of {files} to {device} failed."),
                      {{"file", status.subject()}, {"files", std::to_string(paths_.size())}, name});
    default:
      return fillText(translated("Sending to {device} failed: {reason}"),
                      {name, {"reason", dbusFailureText(status)}});
  }
}

// Also runs when no session was opened, as after a failed connection; it then only stops the timer
// and clears the members. paths_ and next_ are left alone, because finish reads them afterwards.
void BluetoothTransport::endSession() {
  stall_.stop();
  if (!sessionPath_.isEmpty() && obex_) {
    obexClient_->RemoveSession(QDBusObjectPath(sessionPath_));
  }
  sessionPath_.clear();
  transferPath_.clear();
  progress_ = nullptr;
}

}  // namespace tavrin
