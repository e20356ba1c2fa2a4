// The running copy's socket, reached by another user's process: even where the file system
// lets it in, its request is not taken.
#include "platform/qt/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "tests/qt/qt_wait.h"
#include "tests/temp_home.h"

namespace tavrin {
namespace {

// Connects to `path` as `uid` (from a child process) and asks for a reopen; whether it could
// connect.
bool reopenAs(uid_t uid, const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (uid != ::getuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
    const char request[] = "reopen\n";
    ::_exit(::write(fd, request, sizeof request - 1) == sizeof request - 1 ? 0 : 5);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(SingleInstanceSocket, AnotherUsersRequestIsNotTaken) {
  if (::getuid() != 0) GTEST_SKIP() << "only root can be another user here";
  testing::TempHome home;
  const std::string support = home.mkdir("support");
  SingleInstance running(support);
  int reopened = 0;
  running.onReopen([&] { ++reopened; });
  ASSERT_EQ(running.handOverOrBecomeTheRunningCopy(), SingleInstance::Launch::running);
  // What the folder's and the socket's modes would keep out, let in: the check is Tavrin's.
  for (const std::string& path : {home.root(), support, support + "/running.socket"})
    ::chmod(path.c_str(), 0777);
  ASSERT_TRUE(reopenAs(65534, support + "/running.socket"));
  testing::spin(300);
  EXPECT_EQ(reopened, 0) << "another user's reopen was taken";
  ASSERT_TRUE(reopenAs(::getuid(), support + "/running.socket"));
  EXPECT_TRUE(testing::spinUntil([&] { return reopened == 1; }, 2000)) << "this user's was not";
}

}  // namespace
}  // namespace tavrin
