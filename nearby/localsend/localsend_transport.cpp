#include "nearby/localsend/localsend_transport.h"
#include "core/text_template.h"
#include "platform/linux/translation.h"

#include <QInputDialog>
#include <QSysInfo>
#include <QTimer>

namespace tavrin {
namespace {

constexpr const char* kTransportName = "LocalSend";

}  // namespace

std::string localSendAlias() {
  const QString name = QSysInfo::machineHostName();
  return name.isEmpty() ? std::string("Tavrin") : name.toStdString();
}

LocalSendTransport::LocalSendTransport(std::string supportFolder, std::string alias, quint16 port)
    : supportFolder_(std::move(supportFolder)), alias_(std::move(alias)), port_(port) {}

LocalSendTransport::~LocalSendTransport() {
  if (pinDialog_) pinDialog_->deleteLater();
}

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
              // Only the device being sent to can cancel its transfer.
              if (!upload_) return;
              const FoundLocalSendDevice& to = upload_->device();
              if (address != to.address) return;
              if (!fingerprint.empty() && fingerprint != to.device.fingerprint) return;
              upload_->cancelledByDevice();
            });
  }
  if (discovery_) discovery_->start();
}

void LocalSendTransport::stopLooking() {
  // A send under way keeps its connection; only the looking stops.
  if (discovery_) discovery_->stop();
}

void LocalSendTransport::addDeviceAt(const std::string& address,
                                     std::function<void(std::optional<std::string>)> done) {
  if (!discovery_) {
    QTimer::singleShot(0, this,
                       [done] { done(translated("LocalSend is not available on this computer")); });
    return;
  }
  discovery_->addAt(address, std::move(done));
}

std::vector<NearbyDevice> LocalSendTransport::devices() const {
  std::vector<NearbyDevice> out;
  if (!discovery_) return out;
  for (const FoundLocalSendDevice& found : discovery_->devices()) {
    const LocalSendDevice& d = found.device;
    const std::string name = d.deviceModel.empty() || d.deviceModel == d.alias
                                 ? d.alias
                                 : d.alias + " (" + d.deviceModel + ")";
    out.push_back({d.fingerprint, name, kTransportName});
  }
  return out;
}

void LocalSendTransport::send(const NearbyDevice& device, const std::vector<std::string>& paths,
                              Progress progress, Done done) {
  paths_ = paths;
  progress_ = std::move(progress);
  done_ = std::move(done);
  const auto found = [&]() -> std::optional<FoundLocalSendDevice> {
    if (discovery_) {
      for (const auto& f : discovery_->devices()) {
        if (f.device.fingerprint == device.id) return f;
      }
    }
    return std::nullopt;
  }();
  if (!found) {
    QTimer::singleShot(0, this, [this, name = device.name] {
      if (auto done = std::move(done_))
        done(std::optional<std::string>(
            fillText(translated("{device} is no longer in reach"), {{"device", name}})));
    });
    return;
  }
  upload(*found, {});
}

void LocalSendTransport::upload(const FoundLocalSendDevice& device, const std::string& pin) {
  const std::string name = device.device.alias;
  LocalSendUpload::Handlers handlers;
  handlers.waiting = [this, name] {
    if (progress_)
      progress_({0, static_cast<int>(paths_.size()), 0,
                 fillText(translated("Waiting for {device} to accept…"), {{"device", name}})});
  };
  handlers.progress = [this](int file, int files, double fraction) {
    if (progress_) progress_({file, files, fraction, {}});
  };
  handlers.done = [this, device, tried = !pin.empty()](const LocalSendOutcome& outcome) {
    // Later: the upload that calls this is released here.
    QTimer::singleShot(0, this, [this, device, tried, outcome] {
      upload_.reset();
      if (outcome.pinRequired) {
        askForPin(device, tried);
        return;
      }
      SendOutcome result(outcome.error);
      if (!outcome.error) result.delivered = outcome.delivered;
      if (auto done = std::move(done_)) done(result);
    });
  };
  // (Discovery's self names the port a person's cancel reaches, LocalSend's or another.)
  upload_ = std::make_unique<LocalSendUpload>(*identity_, discovery_->self(), device, paths_,
                                              std::move(handlers));
  upload_->start(pin);
}

void LocalSendTransport::askForPin(const FoundLocalSendDevice& device, bool again) {
  // Not a nested event loop: the answer comes back through a signal.
  auto* dialog = new QInputDialog;
  pinDialog_ = dialog;
  const TextValue name{"device", device.device.alias};
  dialog->setWindowTitle(
      QString::fromStdString(fillText(translated("Tavrin: PIN for {device}"), {name})));
  dialog->setLabelText(QString::fromStdString(
      fillText(again ? translated("That PIN was not right. {device} asks for its PIN (shown in its "
                                  "LocalSend):")
                     : translated("{device} asks for its PIN (shown in its LocalSend):"),
               {name})));
  dialog->setTextEchoMode(QLineEdit::Password);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QInputDialog::textValueSelected, this, [this, device](const QString& pin) {
    if (pin.isEmpty()) {
      if (auto done = std::move(done_))
        done(std::optional<std::string>(localSendRefusal(401, device.device.alias)));
      return;
    }
    upload(device, pin.toStdString());
  });
  connect(dialog, &QInputDialog::rejected, this, [this] {
    if (auto done = std::move(done_))
      done(std::optional<std::string>(translated("The send was cancelled at the PIN")));
  });
  dialog->open();
  if (progress_)
    progress_({0, static_cast<int>(paths_.size()), 0,
               fillText(translated("Type the PIN that {device} shows"),
                        {{"device", device.device.alias}})});
}

void LocalSendTransport::cancel() {
  done_ = nullptr;
  if (pinDialog_) pinDialog_->close();
  if (upload_) upload_->cancel();
  upload_.reset();
}

}  // namespace tavrin
