// LocalSend as a transport: phones and computers with the LocalSend app, with no pairing. The
// devices are looked for while the send window is open; a send waits while the device's person
// decides, asks for the device's PIN when it has one, and counts only what the device took.
#pragma once

#include <memory>
#include <optional>

#include "nearby/localsend/localsend_discovery.h"
#include "nearby/localsend/localsend_identity.h"
#include "nearby/localsend/localsend_upload.h"
#include "nearby/transport.h"

namespace tavrin {

class LocalSendTransport : public Transport {
  Q_OBJECT
 public:
  // `supportFolder` keeps this computer's identity, made when it first looks; `alias` is what
  // devices show for it.
  LocalSendTransport(std::string supportFolder, std::string alias, quint16 port = kLocalSendPort);
  ~LocalSendTransport() override;

  // Always, unless OpenSSL could not make an identity: devices may appear while it looks.
  bool present() const override { return !noIdentity_; }
  std::vector<NearbyDevice> devices() const override;
  void send(const NearbyDevice& device, const std::vector<std::string>& paths,
            Handlers handlers) override;
  void cancel() override;
  std::string failureText(const Status& status, const std::string& device) const override;
  std::string noDeviceAdvice() const override;
  bool reportsDelivery() const override { return true; }
  bool findsDevicesOnlyWhileLooking() const override { return true; }
  void startLooking() override;
  void stopLooking() override;
  bool addsDevicesByAddress() const override { return present(); }
  void addDeviceAt(const std::string& address,
                   std::function<void(const Status& status)> done) override;

 private:
  void upload(const FoundLocalSendDevice& device, const std::string& pin);
  void askForPin(const FoundLocalSendDevice& device, bool again);
  void finish(const SendOutcome& outcome);
  static std::string addressFailureText(const Status& status);

  std::string supportFolder_;
  std::string alias_;
  quint16 port_;
  bool noIdentity_ = false;
  std::optional<LocalSendIdentity> identity_;
  std::unique_ptr<LocalSendDiscovery> discovery_;
  std::unique_ptr<LocalSendUpload> upload_;
  std::vector<std::string> paths_;
  std::string sentToAlias_;  // the name the device sent to calls itself
  Handlers handlers_;
};

// This computer's name, as devices show it.
std::string localSendAlias();

}  // namespace tavrin
