// GSConnect, GNOME's KDE Connect, on the session bus: its devices are objects of its object
// manager, and a file goes out through the device's "shareFile" action (org.gtk.Actions).
#pragma once

#include <memory>

#include "nearby/session_service_transport.h"

class OrgFreedesktopDBusObjectManagerInterface;

namespace tavrin {

class GsconnectTransport : public SessionServiceTransport {
  Q_OBJECT
 public:
  explicit GsconnectTransport(QDBusConnection bus, int timeoutMs = 30000);
  ~GsconnectTransport() override;

  // Like KDE Connect, GSConnect reports no delivery: success means it took every file.
  void send(const NearbyDevice& device, const std::vector<std::string>& paths,
            Handlers handlers) override;

 protected slots:
  void refresh() override;

 private:
  // Lists the device once its share action is known to be enabled (the plugin is there).
  void listIfItTakesFiles(unsigned generation, const QString& path, const QString& name);

  std::unique_ptr<OrgFreedesktopDBusObjectManagerInterface> objects_;
  // Shares the next file of the send under way, then the one after it, one at a time.
  void shareNext(unsigned send);

  // The send under way.
  Progress progress_;
  QString device_;
  std::vector<std::string> paths_;
  size_t next_ = 0;
};

}  // namespace tavrin
