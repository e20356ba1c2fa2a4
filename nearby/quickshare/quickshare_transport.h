// Android phones through Quick Share, with nothing installed on them: the phones found while
// the window looks, and one send at a time, whose code the window shows while the phone's
// person decides. A phone takes all the files or none.
#pragma once

#include <memory>
#include <string>

#include "nearby/quickshare/fast_init_beacon.h"
#include "nearby/quickshare/qr_code_key.h"
#include "nearby/quickshare/quickshare_connection.h"
#include "nearby/quickshare/quickshare_discovery.h"
#include "nearby/transport.h"

namespace tavrin {

class QuickShareTransport : public Transport {
  Q_OBJECT
 public:
  // `name`: this computer's, as the phones show it.
  // `beacon`: the one that wakes phones nearby (none in tests without BlueZ).
  QuickShareTransport(std::string name, std::unique_ptr<FastInitBeacon> beacon,
                      std::unique_ptr<QuickShareDiscovery> discovery);
  ~QuickShareTransport() override;

  bool present() const override { return true; }  // its own mDNS needs nothing that runs
  std::vector<NearbyDevice> devices() const override;
  void send(const NearbyDevice& device, const std::vector<std::string>& paths,
            Handlers handlers) override;
  void cancel() override;
  std::string failureText(const Status& status, const std::string& device) const override;
  std::string noDeviceAdvice() const override;
  bool reportsDelivery() const override { return true; }  // the phone takes the disconnect last
  bool findsDevicesOnlyWhileLooking() const override { return true; }
  void startLooking() override;
  void stopLooking() override;
  std::string codeToScan() const override;

 private:
  // The name it is listed by, and whether it is the phone that scanned this window's code.
  struct Listed {
    std::string name;
    bool scanned = false;
  };
  Listed listed(const FoundPhone& phone) const;
  void askWhenScanned();

  std::string name_;
  std::shared_ptr<quickshare::QrCodeKey> code_;  // one per window
  bool askedOnce_ = false;  // the phone that scanned it was sent to, or two showed it
  std::unique_ptr<FastInitBeacon> beacon_;
  std::unique_ptr<QuickShareDiscovery> discovery_;
  std::unique_ptr<QuickShareConnection> connection_;
};

}  // namespace tavrin
