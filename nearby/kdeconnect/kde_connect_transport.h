// KDE Connect on the session bus.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "nearby/kdeconnect/kde_job_views.h"
#include "nearby/session_service_transport.h"

class OrgKdeKdeconnectDaemonInterface;

namespace tavrin {

class KdeConnectTransport : public SessionServiceTransport {
  Q_OBJECT
 public:
  // `address`: the bus `bus` is, where kdeconnectd's reports to the job view are heard; asked
  // for once KDE Connect is seen. `viewWithinMs`: how long after the daemon took the files its
  // transfer's job view may take to appear; a transfer that ends sooner is never shown.
  KdeConnectTransport(QDBusConnection bus, std::function<std::string()> address,
                      int timeoutMs = 30000, int viewWithinMs = 2500);
  ~KdeConnectTransport() override;

  // Where a job view server runs, the transfer is followed to its end: the files are sent
  // when kdeconnectd ends its job without an error. Elsewhere, and for a transfer too short to
  // be shown, success means that the daemon took the files.
  void send(const NearbyDevice& device, const std::vector<std::string>& paths,
            Handlers handlers) override;
  void cancel() override;
  // Whether transfers are followed to their end now (a job view server runs, and is heard).
  bool followsTransfers() const { return jobs_ && jobs_->hearing(); }
  std::string failureText(const Status& status, const std::string& device) const override;

 protected slots:
  void refresh() override;

 private:
  // Lists the device once it is known to take files (its share plugin is loaded).
  void listIfItTakesFiles(unsigned generation, const QString& id, const QString& name);
  void heard(const JobViewCall& call);
  void waited();

  std::unique_ptr<OrgKdeKdeconnectDaemonInterface> daemon_;
  std::function<std::string()> address_;
  // Made once KDE Connect is seen: a second connection, with GDBus's thread, only where it runs.
  std::unique_ptr<KdeJobViews> jobs_;
  int viewWithinMs_;

  // The send followed through its job view.
  struct Followed {
    std::vector<std::string> paths;
    std::vector<std::string> names;  // as kdeconnectd names them: the files' own names
    Progress progress;
    std::string view;  // its job view, once seen
    int current = 0;   // the file under way
  };
  std::optional<Followed> followed_;
  QTimer wait_;  // for the view to appear, then for the transfer to move
};

}  // namespace tavrin
