// A second connection to a session bus that only listens: a monitor (the bus's
// org.freedesktop.DBus.Monitoring) whose match rules pick the calls one service makes or gets.
// It is how Tavrin follows what a desktop service tells someone else (GSConnect's notices to
// the shell, kdeconnectd's transfers to the job view), which none of their own interfaces
// report. GDBus carries it: a monitor must never answer, and GDBus lets every call be dropped
// before anything replies to it.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _GDBusMessage GDBusMessage;

namespace tavrin {

class BusMonitor : public QObject {
  Q_OBJECT
 public:
  // Reads a message the rules matched, on GDBus's worker thread; what it returns (if
  // anything) runs later on this object's thread, while the monitor lives.
  using Reader = std::function<std::function<void()>(GDBusMessage* message)>;

  // `address`: the bus's; without one, nothing is heard.
  BusMonitor(const std::string& address, std::vector<std::string> rules, Reader read,
             QObject* parent = nullptr);
  ~BusMonitor() override;

  // The session bus's address, as GLib finds it.
  static std::string sessionBusAddress();

  // Whether the bus made this connection a monitor (not yet, or it refused).
  bool monitoring() const;

  struct Link;  // what GDBus's worker thread shares with the object

 signals:
  void started();  // it is a monitor now

 private:
  std::shared_ptr<Link> link_;
};

}  // namespace tavrin
