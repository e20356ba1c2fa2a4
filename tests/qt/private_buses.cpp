/*
 * Runs two dbus-daemon processes from one generated configuration, one for the session and one for
 * the system, and starts mock services as child processes pointed at them. The constructor writes
 * the configuration, spawns both daemons and opens a named Qt connection to each. A child started
 * through spawn() reports by its first output line: a daemon gives its address, the mock says it
 * is ready. Children get the bus addresses in their environment, so the daemons have to be up
 * before a mock is started. The destructor ends the services first, then the daemons they talk to,
 * and last removes the files.
 */
#include "tests/qt/private_buses.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnectionInterface>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tavrin::testing {
namespace {

// Numbers the Qt connection names. Qt keeps connections by name for the whole process, so two
// fixtures alive at once need different ones.
std::atomic<int> counter{0};

// The timeout counts for each wait for a byte, not for the whole line. A timeout, a poll error and
// the end of the output all throw, with whatever had arrived in the message.
std::string readLine(int fd, int timeoutMs) {
  std::string line;
  struct pollfd p = {fd, POLLIN, 0};
  while (::poll(&p, 1, timeoutMs) > 0) {
    char c;
    // A child that exits early, for instance with 127 after a failed execve, closes the pipe: read
    // gives 0 and the failure shows at once instead of after the timeout.
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  throw std::runtime_error("no line from a test helper: " + line);
}

}  // namespace

// argv[0] must be a full path, as execve does not search PATH. The child sees just the three
// variables set here, nothing of the caller's environment. The parent closes its copy of the write
// end before it reads, or it would never see the end of the output.
pid_t PrivateBuses::spawn(const std::vector<std::string>& argv, std::string* firstLine) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + sessionAddress_,
                                  "DBUS_SYSTEM_BUS_ADDRESS=" + systemAddress_,
                                  "PATH=/usr/bin:/bin"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test that crashes takes its helpers along: one left running holds the test's output
    // open, and the suite would wait for it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::dup2(out[1], 1);
    ::close(out[0]);
    // These arrays only point into argv and env, which outlive them up to execve; each has to end
    // in a null pointer.
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    e.push_back(nullptr);
    ::execve(a[0], a.data(), e.data());
    ::_exit(127);
  }
  ::close(out[1]);
  *firstLine = readLine(out[0], 10000);
  ::close(out[0]);
  return pid;
}

PrivateBuses::PrivateBuses() {
  const int n = counter++;
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char folder[] = "/tmp/tavrin-buses-XXXXXX";
  folder_ = ::mkdtemp(folder);
  // Buses of their own: nothing is started behind the test but what it puts in its services
  // folder (the session configuration would start the machine's own services).
  ::mkdir((folder_ + "/services").c_str(), 0700);
  // The temporary stream is closed at the end of this statement, so the file is complete before a
  // daemon reads it.
  std::ofstream(folder_ + "/bus.conf")
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>\n"
         "<servicedir>"
      << folder_ << "/services</servicedir>\n"
      << "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  const std::string config = "--config-file=" + folder_ + "/bus.conf";
  // With --nofork the pid from spawn() stays the daemon's own, which the destructor relies on to
  // end it.
  daemons_.push_back(
      spawn({"/usr/bin/dbus-daemon", config, "--nofork", "--print-address=1"}, &sessionAddress_));
  daemons_.push_back(
      spawn({"/usr/bin/dbus-daemon", config, "--nofork", "--print-address=1"}, &systemAddress_));
  sessionName_ = QString("tavrin-test-session-%1").arg(n);
  systemName_ = QString("tavrin-test-system-%1").arg(n);
  QDBusConnection::connectToBus(QString::fromStdString(sessionAddress_), sessionName_);
  QDBusConnection::connectToBus(QString::fromStdString(systemAddress_), systemName_);
  char pattern[] = "/tmp/tavrin-mock-log-XXXXXX";
  const int fd = ::mkstemp(pattern);
  ::close(fd);
  log_ = pattern;
}

PrivateBuses::~PrivateBuses() {
  // waitpid after each kill leaves no zombie behind.
  stopMock();
  for (const pid_t pid : helpers_) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  QDBusConnection::disconnectFromBus(sessionName_);
  QDBusConnection::disconnectFromBus(systemName_);
  for (const pid_t pid : daemons_) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  ::unlink(log_.c_str());
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

void PrivateBuses::makeObexActivatable(const std::vector<std::string>& arguments) {
  std::string exec =
      "/usr/bin/python3 " TAVRIN_SOURCE_DIR "/tests/dbus/mock_nearby.py --log " + log_ + " --obex";
  // Joined by spaces into one command line, so each argument should be a single word.
  for (const auto& a : arguments) exec += " " + a;
  makeActivatable("org.bluez.obex", exec);
}

void PrivateBuses::makeActivatable(const std::string& name, const std::string& exec) {
  // An activated service finds the bus that started it in DBUS_STARTER_ADDRESS; the session
  // address is given too, for those that only look there.
  std::ofstream(folder_ + "/services/" + name + ".service")
      << "[D-BUS Service]\nName=" << name
      << "\nExec=/usr/bin/env DBUS_SESSION_BUS_ADDRESS=" << sessionAddress_ << " " << exec << "\n";
}

// Forks by itself instead of through spawn(), since it waits for the bus name and not for a first
// line of output.
void PrivateBuses::startDbusmock(const std::string& templateName, bool systemBus,
                                 const std::string& busName) {
  std::vector<std::string> argv = {"/usr/bin/python3", "-m", "dbusmock", "--template",
                                   templateName};
  // Goes in after "-m dbusmock" and before "--template", as an option of the module.
  if (systemBus) argv.insert(argv.begin() + 3, "--system");
  const std::string session = "DBUS_SESSION_BUS_ADDRESS=" + sessionAddress_;
  const std::string system = "DBUS_SYSTEM_BUS_ADDRESS=" + systemAddress_;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<char*> a,
        e = {const_cast<char*>(session.c_str()), const_cast<char*>(system.c_str()),
             const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::execve(a[0], a.data(), e.data());
    ::_exit(127);
  }
  // Recorded before the wait, so that the destructor ends the helper even when the wait below
  // throws.
  helpers_.push_back(pid);
  QDBusConnection bus = systemBus ? this->system() : this->session();
  // 200 tries 25 ms apart: about 5 s before giving up.
  for (int i = 0; i < 200; ++i) {
    if (bus.interface()->isServiceRegistered(QString::fromStdString(busName))) return;
    ::usleep(25000);
  }
  throw std::runtime_error("dbusmock did not take " + busName);
}

QDBusConnection PrivateBuses::session() const {
  return QDBusConnection(sessionName_);
}
QDBusConnection PrivateBuses::system() const {
  return QDBusConnection(systemName_);
}

// mock_ holds a single pid, so call stopMock() before starting another.
void PrivateBuses::startMock(const std::vector<std::string>& arguments, const std::string& script) {
  std::vector<std::string> argv = {"/usr/bin/python3", TAVRIN_SOURCE_DIR "/tests/dbus/" + script,
                                   "--log", log_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::ofstream(log_, std::ios::trunc).flush();  // each mock starts a fresh log
  std::string line;
  mock_ = spawn(argv, &line);
  if (line != "ready") throw std::runtime_error("mock did not start: " + line);
}

void PrivateBuses::stopMock() {
  // Also keeps -1 away from kill, where it would mean every process the user may signal.
  if (mock_ < 0) return;
  ::kill(mock_, SIGTERM);
  ::waitpid(mock_, nullptr, 0);
  mock_ = -1;
}

// Reads the file anew on each call. The log outlives stopMock(), so calls can still be read after
// the mock has ended.
std::vector<std::string> PrivateBuses::mockCalls() const {
  std::vector<std::string> calls;
  std::ifstream in(log_);
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

}  // namespace tavrin::testing
