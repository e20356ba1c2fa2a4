/*
 * Joins discovery, identity and upload into one transport that sends to one device at a time.
 * startLooking() must have made the identity and the discovery before a device can be listed or
 * sent to. send() finds the device again and hands it to upload(), whose outcome comes back on a
 * later turn of the event loop: it either ends the send in finish() or, when the device wants a
 * PIN, goes through askForPin() to a new upload(). handlers_ is the shared sign that a send is
 * wanted: cancel() empties it, and whatever arrives afterwards finds nobody to tell.
 */
#include "nearby/localsend/localsend_transport.h"
#include "core/text_template.h"
#include "core/unicode_text.h"
#include "platform/linux/translation.h"

#include <QPointer>
#include <QSysInfo>
#include <QTimer>

namespace tavrin {
namespace {

constexpr const char* kTransportName = "LocalSend";

}  // namespace

// Never empty: a description without an alias is refused, as readDeviceDescription() does here.
std::string localSendAlias() {
  const QString name = QSysInfo::machineHostName();
  return name.isEmpty() ? std::string("Tavrin") : name.toStdString();
}

LocalSendTransport::LocalSendTransport(std::string supportFolder, std::string alias, quint16 port)
    : supportFolder_(std::move(supportFolder)), alias_(std::move(alias)), port_(port) {}

// Members go in reverse order, so an upload under way is aborted before the discovery goes, and it
// reports no outcome. Uploads left behind by cancel() are children of this object and go with it.
LocalSendTransport::~LocalSendTransport() = default;

// Can be called again and again: the identity, the discovery and its connections are made once,
// and later calls only start the looking again. After a failure noIdentity_ keeps it from trying
// anew.
void LocalSendTransport::startLooking() {
  // The key is made at the first look, not at every launch: a user of the other transports
  // never waits for it.
  if (!discovery_ && !noIdentity_) {
    identity_ = localSendIdentity(supportFolder_);
    if (!identity_) {
      noIdentity_ = true;  // OpenSSL failed: no LocalSend this run
      emit changed();
      return;
    }
    discovery_ = std::make_unique<LocalSendDiscovery>(
        *identity_, LocalSendSelf{alias_, "Linux", identity_->fingerprint, port_}, port_);
    connect(discovery_.get(), &LocalSendDiscovery::changed, this, &Transport::changed);
    connect(discovery_.get(), &LocalSendDiscovery::cancelAsked, this,
            [this](const QHostAddress& address, const std::string& fingerprint) {
              // Only the device being sent to can cancel its transfer (one with its
              // encryption off has no certificate to tell it by: its address does).
              if (!upload_) return;
              const FoundLocalSendDevice& to = upload_->device();
              if (address != to.address) return;
              if (to.device.https && !fingerprint.empty() && fingerprint != to.device.fingerprint)
                return;
              // The upload's done handler releases upload_ on a later turn, so the object is not
              // destroyed inside this call.
              upload_->cancelledByDevice();
            });
  }
  if (discovery_) discovery_->start();
}

// The discovery itself is kept, with its connections, for the next startLooking() and for a cancel
// from the device.
void LocalSendTransport::stopLooking() {
  // A send under way keeps its connection; only the looking stops.
  if (discovery_) discovery_->stop();
}

void LocalSendTransport::addDeviceAt(const std::string& address,
                                     std::function<void(const Status&)> done) {
  if (!discovery_) {
    // Answered later, never inside this call, and dropped if the transport goes first.
    // addressFailureText() gives this reason its default text, that LocalSend is not available.
    QTimer::singleShot(0, this, [done] { done(Status(Reason::failed)); });
    return;
  }
  discovery_->addAt(address, std::move(done));
}

std::vector<NearbyDevice> LocalSendTransport::devices() const {
  std::vector<NearbyDevice> out;
  if (!discovery_) return out;
  for (const FoundLocalSendDevice& found : discovery_->devices()) {
    const LocalSendDevice& d = found.device;
    // The model is added only when it tells more than the alias: "Blue Pear" with model "Phone"
    // shows as "Blue Pear (Phone)", but "Phone" with model "Phone" stays "Phone".
    const std::string name = d.deviceModel.empty() || d.deviceModel == d.alias
                                 ? d.alias
                                 : d.alias + " (" + d.deviceModel + ")";
    // The last value is true for a device that takes plain HTTP.
    out.push_back({localSendDeviceKey(d), name, kTransportName, !d.https});
  }
  return out;
}

void LocalSendTransport::send(const NearbyDevice& device, const std::vector<std::string>& paths,
                              Handlers handlers) {
  // Kept as members because a try with a PIN sends the same paths and reports to the same
  // handlers.
  paths_ = paths;
  handlers_ = std::move(handlers);
  // Looked up again by its key, since the list may have changed after the caller read it. The
  // result is a copy, so later changes in the discovery do not touch this send.
  const auto found = [&]() -> std::optional<FoundLocalSendDevice> {
    if (discovery_) {
      for (const auto& f : discovery_->devices()) {
        if (localSendDeviceKey(f.device) == device.id) return f;
      }
    }
    return std::nullopt;
  }();
  if (!found) {
    // On a later turn, so that done is not called before send() has returned.
    QTimer::singleShot(0, this, [this] { finish({Status(Reason::gone), {}}); });
    return;
  }
  sentToAlias_ = found->device.alias;
  // The first try carries no PIN; a device that has one answers 401, and that brings the question.
  upload(*found, {});
}

// Makes a new LocalSendUpload for each try, so after a PIN the files are opened and hashed again.
// It needs identity_ and discovery_, which exist once a device was found.
void LocalSendTransport::upload(const FoundLocalSendDevice& device, const std::string& pin) {
  const std::string name = device.device.alias;
  LocalSendUpload::Handlers handlers;
  // The handlers look at handlers_ at the moment they run instead of copying it, so they fall
  // silent after cancel(). With three paths this reports file 0 of 3 at fraction 0, with the text
  // to show.
  handlers.waiting = [this, name] {
    if (handlers_.progress)
      handlers_.progress(
          {0, static_cast<int>(paths_.size()), 0,
           fillText(translated("Waiting for {device} to accept…"), {{"device", name}})});
  };
  handlers.progress = [this](int file, int files, double fraction) {
    if (handlers_.progress) handlers_.progress({file, files, fraction, {}});
  };
  // `tried` remembers whether this try had a PIN: if the device still answers 401, the question
  // can say that the last one was not right.
  handlers.done = [this, device, tried = !pin.empty()](const SendOutcome& outcome) {
    // Later: the upload that calls this is released here.
    QTimer::singleShot(0, this, [this, device, tried, outcome] {
      upload_.reset();
      if (outcome.status.reason() == Reason::needsPin) {
        askForPin(device, tried);
        return;
      }
      finish(outcome);
    });
  };
  // (Discovery's self names the port a person's cancel reaches, LocalSend's or another.)
  upload_ = std::make_unique<LocalSendUpload>(*identity_, discovery_->self(), device, paths_,
                                              std::move(handlers));
  // Started only once upload_ holds it. start() can end at once, when a file cannot be read, and
  // calls done from inside itself.
  upload_->start(pin);
}

// Ends the send or starts another upload, depending on the answer. After cancel() there is no
// askPin and no done, so finish() then does nothing.
void LocalSendTransport::askForPin(const FoundLocalSendDevice& device, bool again) {
  if (!handlers_.askPin) {
    finish({Status(Reason::needsPin), {}});
    return;
  }
  handlers_.askPin(
      {device.device.alias, again},
      [this, device, guard = QPointer<LocalSendTransport>(this)](std::optional<std::string> pin) {
        // The answer may come long after the question. The guard is tested first, because
        // handlers_ cannot be read once the transport is gone.
        if (!guard || !handlers_.done) return;  // cancelled meanwhile
        if (!pin) {
          finish({Status(Reason::needsPin), {}});  // the user would not give it
        } else if (pin->empty()) {
          // Not sent to the device: upload() takes an empty PIN for none, so the device would
          // answer 401 and the question would come again as if for the first time.
          finish({Status(Reason::wrongPin), {}});
        } else {
          upload(device, *pin);
        }
      });
}

void LocalSendTransport::finish(const SendOutcome& outcome) {
  // Taken out before it is called, so a send reports its outcome at most once, and done may itself
  // start a new send without having its handlers wiped.
  if (auto done = std::exchange(handlers_.done, nullptr)) done(outcome);
}

void LocalSendTransport::cancel() {
  // Emptied first, so nothing that the cancel sets off reaches the caller: a cancelled send
  // reports no outcome.
  handlers_ = {};
  // The upload stays until the device has heard the cancel: gone at once, it would take the
  // cancel it just posted with it, and the device would keep a part of the file.
  if (upload_) {
    // Released from upload_, so a new send can begin while this one still tells the device. It
    // deletes itself when the cancel is answered or after kTellCancelMs.
    LocalSendUpload* leaving = upload_.release();
    leaving->setParent(this);  // and with the transport at the latest
    leaving->cancelAndLeave();
  }
}

// An empty `device` means the failure came from adding an address, not from a send. Otherwise the
// name is the alias of the latest send, with `device` as the fallback.
std::string LocalSendTransport::failureText(const Status& status, const std::string& device) const {
  if (device.empty()) return addressFailureText(status);
  // By the name it calls itself, without its model (shown as itself, as every name is).
  const std::string alias = sentToAlias_.empty() ? device : shownName(sentToAlias_);
  const TextValue name{"device", alias};
  // For a file that could not be read or has changed, the upload puts its path here.
  const TextValue subject{"file", status.subject()};
  switch (status.reason()) {
    case Reason::gone:
      return fillText(translated("{device} is no longer available."), {name});
    case Reason::notFound:
      return fillText(translated("Could not read {file} to send it"), {subject});
    case Reason::changed:
      return fillText(translated("{file} changed while it was being sent"), {subject});
    case Reason::notTheDevice:
      return fillText(
          translated("{device} is not the device it announced: its certificate is another"),
          {name});
    case Reason::unreachable:
      return fillText(translated("Could not reach {device}; make sure LocalSend is open on it"),
                      {name});
    case Reason::lost:
      return fillText(translated("The connection to {device} was lost"), {name});
    case Reason::stopped:
      return fillText(translated("{device} cancelled the transfer"), {name});
    // The user gave no PIN, or there was no handler to ask with.
    case Reason::needsPin:
      return translated("The send was cancelled at the PIN");
    // What the device answered.
    case Reason::notWanted:
      return fillText(translated("{device} needs none of these files"), {name});
    case Reason::wrongPin:
      return fillText(translated("{device} asks for a PIN, and the PIN was not right"), {name});
    case Reason::refused:
      return fillText(translated("{device} declined the screenshots"), {name});
    case Reason::busy:
      return fillText(
          translated(
              "{device} is receiving from another device right now; try again when it is done"),
          {name});
    case Reason::mismatch:
      return fillText(translated("{device} received a file that did not match what was offered"),
                      {name});
    case Reason::tooManyTries:
      return fillText(
          translated(
              "{device} refuses for now after too many wrong PINs; wait a minute and try again"),
          {name});
    case Reason::notUnderstood:
      return fillText(translated("{device} did not understand what Tavrin sent"), {name});
    case Reason::peerFailed:
      return fillText(translated("{device} ran into a problem of its own"), {name});
    // Reached for a status that localSendRefusal() does not list, such as 404, and for a 200 whose
    // body readPreparedUpload() refuses.
    default:
      return fillText(translated("{device} gave an answer that Tavrin does not know"), {name});
  }
}

std::string LocalSendTransport::noDeviceAdvice() const {
  return translated(
      "Open LocalSend on the phone or computer: it must be on the same network as this "
      "computer, and a firewall here must let LocalSend's port 53317 through (UDP and TCP). A "
      "device it still cannot find can be added by its address.");
}

std::string LocalSendTransport::addressFailureText(const Status& status) {
  const TextValue address{"address", status.subject()};
  switch (status.reason()) {
    case Reason::badAddress:
      return fillText(translated("\"{address}\" is not an IP address (such as 192.168.1.20)."),
                      {address});
    case Reason::ownAddress:
      return fillText(translated("{address} is this computer."), {address});
    case Reason::unreachable:
      return fillText(translated("No LocalSend answers at {address}. Check the address in the "
                                 "device's LocalSend, and that LocalSend is open on it."),
                      {address});
    // Includes Reason::failed, which addDeviceAt() gives when there is no discovery to ask.
    default:
      return translated("LocalSend is not available on this computer.");
  }
}

}  // namespace tavrin
