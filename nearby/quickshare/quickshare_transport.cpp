/*
 * Turns the phones that discovery finds into a device list, and one send into a
 * QuickShareConnection whose signals become the caller's progress and done calls. startLooking
 * makes the code to scan before discovery starts; a change in the found phones then refreshes the
 * list and may emit askedBy for a phone that shows this code. send looks the device up again by
 * its id, so it works from what discovery holds at that moment. How a connection ended becomes a
 * Status here, and failureText later puts that Status into words.
 */
#include "nearby/quickshare/quickshare_transport.h"

#include "core/text_template.h"
#include "core/unicode_text.h"
#include "platform/linux/translation.h"

namespace tavrin {

using quickshare::OutgoingShare;

namespace {

constexpr const char* kTransportName = "Quick Share";

// How a send that did not end well ended, as a Status the window's words come from.
Status statusOf(OutgoingShare::Ending ending, const Status& fault) {
  // Two names shift on the way: a declined offer becomes refused, while a refused connection
  // becomes busy. timedOut becomes undecided, so the user reads that nobody accepted in time;
  // Reason::timedOut has the separate text about a phone that stopped answering.
  switch (ending) {
    case OutgoingShare::Ending::sent:
      return Status();
    case OutgoingShare::Ending::declined:
      return Status(Reason::refused);
    case OutgoingShare::Ending::noSpace:
      return Status(Reason::diskFull);
    case OutgoingShare::Ending::unsupported:
      return Status(Reason::notUnderstood);
    case OutgoingShare::Ending::timedOut:
      return Status(Reason::undecided);
    case OutgoingShare::Ending::cancelledThere:
      return Status(Reason::stopped);
    case OutgoingShare::Ending::cancelledHere:
      return Status(Reason::cancelled);
    case OutgoingShare::Ending::refused:
      return Status(Reason::busy);
    default:
      // The remaining endings carry their cause in `fault`. If that holds no error, failed stands
      // in for it, so a send that broke is not passed on as a good Status.
      return fault.ok() ? Status(Reason::failed) : fault;
  }
}

}  // namespace

QuickShareTransport::QuickShareTransport(std::string name, std::unique_ptr<FastInitBeacon> beacon,
                                         std::unique_ptr<QuickShareDiscovery> discovery)
    : name_(std::move(name)), beacon_(std::move(beacon)), discovery_(std::move(discovery)) {
  connect(discovery_.get(), &QuickShareDiscovery::changed, this, [this] {
    // The list is announced first, so a listener can read devices() again before askedBy names one
    // of them.
    emit changed();
    askWhenScanned();
  });
}

QuickShareTransport::~QuickShareTransport() = default;

std::vector<NearbyDevice> QuickShareTransport::devices() const {
  std::vector<NearbyDevice> out;
  // Outside a search the list is empty, whatever discovery may still hold from the last one.
  if (!discovery_->running()) return out;
  for (const FoundPhone& phone : discovery_->phones())
    out.push_back({phone.id, listed(phone).name, kTransportName});
  return out;
}

QuickShareTransport::Listed QuickShareTransport::listed(const FoundPhone& phone) const {
  // Without a code, without QR data, or with data this code does not recognise, the advertised
  // name is used and `scanned` keeps its default of false.
  if (!code_ || phone.qrData.empty()) return {phone.name};
  const auto scanned = code_->recognise(phone.qrData);
  if (!scanned) return {phone.name};
  // A phone that keeps its name hidden tells it, sealed, to the computer whose code it read.
  return {scanned->name ? *scanned->name : phone.name, true};
}

void QuickShareTransport::askWhenScanned() {
  // A change during a send is passed over without using up askedOnce_, so a later change can still
  // lead to the question.
  if (!code_ || connection_ || askedOnce_) return;
  // The phone proves nothing back, and what it advertises can be copied by anyone on the
  // network: one phone is sent to by itself, the first to show the code, and only while no
  // other shows it too. Any other is chosen in the list, as usual.
  std::vector<NearbyDevice> scanned;
  for (const FoundPhone& phone : discovery_->phones()) {
    const Listed shown = listed(phone);
    if (shown.scanned) scanned.push_back({phone.id, shown.name, kTransportName});
  }
  // Nobody has shown the code yet: askedOnce_ stays false and the next change looks again.
  if (scanned.empty()) return;
  // Set before the signal, so a change that comes while askedBy is being handled cannot ask twice.
  // It is also set when two phones show the code at once: nothing is emitted then, nor later if
  // one of them goes away, until startLooking clears it.
  askedOnce_ = true;
  if (scanned.size() == 1) emit askedBy(scanned.front());
}

void QuickShareTransport::startLooking() {
  // A fresh code for each window: a phone that scanned an earlier one asks for nothing now.
  code_ = quickshare::QrCodeKey::make();
  // The code and the flag are both renewed before discovery starts, so a phone reported straight
  // away is judged against the new code and not the last one.
  askedOnce_ = false;
  discovery_->start();
  if (beacon_) beacon_->start();
}

void QuickShareTransport::stopLooking() {
  if (beacon_) beacon_->stop();
  discovery_->stop();
  // Only this reference is dropped. A send that is under way keeps its own share of the code for
  // signing, and its connection is left alone.
  code_.reset();
}

std::string QuickShareTransport::codeToScan() const {
  return code_ ? code_->url() : std::string();
}

void QuickShareTransport::send(const NearbyDevice& device, const std::vector<std::string>& paths,
                               Handlers handlers) {
  std::optional<FoundPhone> phone;
  for (const FoundPhone& found : discovery_->phones()) {
    if (found.id == device.id) phone = found;
  }
  if (!phone) {
    // Reported from the event loop, so the caller's done does not run while it is still inside
    // send. With `this` as context, the call is dropped if the transport is destroyed first.
    QTimer::singleShot(0, this, [done = handlers.done] { done({Status(Reason::gone), {}}); });
    return;
  }
  connection_ = std::make_unique<QuickShareConnection>(phone->address, phone->port, name_, paths);
  // Only a phone that showed this window's code gets a signature made with it. The lambda shares
  // ownership of the code, because the auth string is known only later, when stopLooking may
  // already have cleared code_.
  if (listed(*phone).scanned) {
    connection_->proveScannedCode(
        [code = code_](std::string_view auth) { return code->sign(auth); });
  }
  const int files = static_cast<int>(paths.size());
  const std::string shown = shownName(device.name);
  auto* connection = connection_.get();
  // The comparison code arrives before any file moves, so it is reported as step 0 of `files` with
  // fraction 0, along with the text to show beside it. The handlers and the name are captured by
  // value, since send has returned by then.
  connect(
      connection, &QuickShareConnection::codeShown, this,
      [progress = handlers.progress, files, shown](const QString& code) {
        if (!progress) return;
        const TextValue device{"device", shown};
        progress({0, files, 0, fillText(translated("Waiting for {device} to accept…"), {device}),
                  code.toStdString(),
                  fillText(translated("Check that {device} shows this code:"), {device})});
      });
  connect(connection, &QuickShareConnection::progress, this,
          [progress = handlers.progress](int file, int count, double fraction) {
            if (progress) progress({file, count, fraction});
          });
  // The Status is worked out during the signal, because `fault` is a reference that may not live
  // until the queued call.
  connect(connection, &QuickShareConnection::ended, this,
          [this, done = handlers.done](OutgoingShare::Ending ending, const Status& fault) {
            // Never inside the connection's own signal: it goes with the send.
            QTimer::singleShot(0, this, [this, done, status = statusOf(ending, fault)] {
              // The connection goes before done is called, so a handler that starts the next send
              // does not have its new connection reset here.
              connection_.reset();
              if (done) done({status, {}});
            });
          });
  // Started only after all three signals are connected, so that nothing it reports early is lost.
  connection->start();
}

void QuickShareTransport::cancel() {
  if (!connection_) return;
  // Ownership leaves connection_ at once, so the transport is free for another send. The object
  // itself lives until deleteLater runs in the event loop, which lets cancel() finish its work on
  // it.
  QuickShareConnection* leaving = connection_.release();
  QObject::disconnect(leaving, nullptr, this, nullptr);  // its end is not reported
  leaving->cancel();
  leaving->deleteLater();
}

std::string QuickShareTransport::failureText(const Status& status,
                                             const std::string& device) const {
  const TextValue name{"device", device};
  // Some of these reasons come from statusOf and from send's own check, others from the
  // connection's `fault`. The name is filled in after translation, so a translation can place
  // {device} where its grammar needs it.
  switch (status.reason()) {
    case Reason::gone:
      return fillText(translated("{device} is no longer available."), {name});
    case Reason::refused:
      return fillText(translated("{device} declined the screenshots"), {name});
    case Reason::diskFull:
      return fillText(translated("{device} has no room for the screenshots"), {name});
    case Reason::notUnderstood:
      return fillText(translated("{device} did not understand what Tavrin sent"), {name});
    case Reason::undecided:
      return fillText(translated("Nobody accepted on {device} in time"), {name});
    case Reason::timedOut:
      return fillText(translated("{device} stopped answering"), {name});
    case Reason::stalled:
      return fillText(translated("{device} stopped taking the screenshots"), {name});
    case Reason::unreachable:
      return fillText(translated("Tavrin could not reach {device}: check that it is on the same "
                                 "Wi-Fi as this computer"),
                      {name});
    case Reason::lost:
      return fillText(translated("The connection to {device} broke off"), {name});
    case Reason::notTheDevice:
      return fillText(translated("Messages that did not come from {device} arrived, so the "
                                 "send stopped"),
                      {name});
    case Reason::badAnswer:
      return fillText(translated("{device} answered in a way Tavrin does not understand"), {name});
    // Here the Status's subject is the file that could not be read, so the text names that instead
    // of the device.
    case Reason::notFound:
      return fillText(translated("{file} could not be read, so nothing was sent"),
                      {{"file", status.subject()}});
    case Reason::stopped:
      return fillText(translated("{device} cancelled the transfer"), {name});
    case Reason::busy:
      return fillText(translated("{device} refused the connection: set its Quick Share "
                                 "visibility to Everyone and try again"),
                      {name});
    default:
      return fillText(translated("Quick Share could not send to {device}: {reason}"),
                      {name, {"reason", status.detail()}});
  }
}

std::string QuickShareTransport::noDeviceAdvice() const {
  return translated(
      "An Android phone appears through Quick Share when its Quick Share "
      "visibility is set to Everyone and it is on the same Wi-Fi as this computer, or once it "
      "scans the code under \"Android phone not listed?\".");
}

}  // namespace tavrin
