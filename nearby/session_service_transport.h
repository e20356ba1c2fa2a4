// What KDE Connect and GSConnect have in common: a daemon on the session bus that may come
// and go, a list of devices by id and name, and no delivery report (a send is done when the
// daemon has taken the files).
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <map>

#include "nearby/transport.h"

namespace tavrin {

class SessionServiceTransport : public Transport {
  Q_OBJECT
 public:
  bool present() const override { return present_; }
  bool settling() const override { return settling_; }
  std::vector<NearbyDevice> devices() const override;
  void cancel() override { done_ = nullptr; }
  std::string failureText(const Status& status, const std::string& device) const override;
  std::string noDeviceAdvice() const override;

 protected:
  // `label`: the service as the user knows it ("KDE Connect").
  SessionServiceTransport(QDBusConnection bus, const QString& service, std::string label,
                          int timeoutMs);
  // Asks, without waiting, whether the service is there already.
  void askWhetherPresent();
  // Starts a send whose verdict goes to `done`; its number tells a late reply of an earlier,
  // cancelled send from one of this send.
  unsigned beginSend(Done done) {
    done_ = std::move(done);
    return ++send_;
  }
  bool sending(unsigned send) const { return done_ && send == send_; }
  // The send under way ends; its verdict comes later, on the event loop, and only once.
  // `delivered`: the files that arrived, when not all did; `confirmed`: whether the device is
  // known to have them, where it differs from one send to the next.
  void finish(const Status& status, std::optional<std::vector<std::string>> delivered = {},
              std::optional<bool> confirmed = {});
  // The service answered a refresh (with its devices or an error): what it has is known.
  void listed() { settling_ = false; }

  QDBusConnection bus_;
  QString service_;
  std::string label_;
  int timeoutMs_;
  std::map<std::string, std::string> names_;  // the devices that can receive now: id -> name
  unsigned generation_ = 0;                   // drops replies of an older refresh
  Done done_;
  unsigned send_ = 0;

 protected slots:
  // Asks the service for its devices again.
  virtual void refresh() = 0;

 private:
  void setPresent(bool present);

  QDBusServiceWatcher watcher_;
  bool present_ = false;
  bool settling_ = false;
};

}  // namespace tavrin
