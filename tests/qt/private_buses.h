// Two private D-Bus buses (one stands for the system bus) and the mock nearby services on them.
#pragma once

#include <sys/types.h>

#include <QDBusConnection>
#include <string>
#include <vector>

namespace tavrin::testing {

class PrivateBuses {
 public:
  PrivateBuses();
  ~PrivateBuses();

  QDBusConnection session() const;
  QDBusConnection system() const;
  QString sessionAddress() const { return QString::fromStdString(sessionAddress_); }
  // Starts tests/dbus/<script> (mock_nearby.py unless told) with these arguments; returns
  // once its names are taken.
  void startMock(const std::vector<std::string>& arguments,
                 const std::string& script = "mock_nearby.py");
  void stopMock();
  // The calls the mock received, one JSON text each.
  std::vector<std::string> mockCalls() const;
  // Makes the session bus able to start the mock's OBEX daemon with these arguments, as
  // Debian installs obexd: it runs only once something calls it.
  void makeObexActivatable(const std::vector<std::string>& arguments);
  // The same for `name`, started by the command line `exec` (with the session bus's address).
  void makeActivatable(const std::string& name, const std::string& exec);
  // Starts python-dbusmock with a template on the system or session bus; returns once the
  // template's bus name is taken.
  void startDbusmock(const std::string& templateName, bool systemBus, const std::string& busName);

 private:
  pid_t spawn(const std::vector<std::string>& argv, std::string* firstLine);

  std::vector<pid_t> daemons_;
  std::vector<pid_t> helpers_;
  pid_t mock_ = -1;
  std::string sessionAddress_, systemAddress_, log_, folder_;
  QString sessionName_, systemName_;
};

}  // namespace tavrin::testing
