// What kdeconnectd tells the desktop's job view of its transfers. KDE Connect's own interface
// says nothing of a file once "shareUrls" has taken it; the job tracker of KDE's frameworks
// does, where a job view server runs (Plasma's notifications): it asks the server for a view
// of each transfer half a second after it starts (a shorter one is never shown), tells it the
// file under way and the bytes sent (org.kde.JobViewV3's "update"), and at the end whether
// the transfer failed ("terminate"). The file it names is the one whose bytes it writes: the
// device may not have the one before it yet. Tavrin hears those calls alone: a monitor on the
// session bus whose rule matches only kdeconnectd's own calls to job views.
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/dbus/bus_monitor.h"

typedef struct _GVariant GVariant;

namespace tavrin {

// One call to a job view: an update of some of its values, or its end.
struct JobViewCall {
  std::string view;  // the view's object path, the same for every call of one job
  bool ended = false;
  uint32_t errorCode = 0;  // at the end: 0 when the job succeeded
  std::string errorMessage;
  // The values of its description's two lines: for kdeconnectd's, the file under way.
  std::vector<std::string> described;
  std::optional<uint64_t> file;   // the number of the file under way, from 1
  std::optional<uint64_t> files;  // how many the job has
  std::optional<uint64_t> bytes, totalBytes;
};

// Reads a call (its member and its arguments) to org.kde.JobViewV3: the update or the end of
// a job, or nothing.
std::optional<JobViewCall> jobViewCall(const std::string& view, const char* member,
                                       GVariant* arguments);

class KdeJobViews : public QObject {
  Q_OBJECT
 public:
  // `address`: the bus `bus` is, for a second connection that only listens.
  KdeJobViews(QDBusConnection bus, std::string address);
  ~KdeJobViews() override;

  // Whether kdeconnectd's transfers are heard: a job view server runs, and the monitor is in
  // place for the daemon that runs now.
  bool hearing() const;

 signals:
  void heard(const tavrin::JobViewCall& call);
  void serverGone();  // the job view server left: what it was told is heard no more

 private:
  void listenTo(const QString& daemon);  // kdeconnectd's unique name, or none

  QDBusConnection bus_;
  std::string address_;
  QDBusServiceWatcher daemonWatcher_;
  QDBusServiceWatcher serverWatcher_;
  std::unique_ptr<BusMonitor> monitor_;
  bool server_ = false;
};

}  // namespace tavrin
