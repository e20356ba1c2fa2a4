/*
 * Opens the path once and then checks the descriptor, not the name, so the file found to be
 * regular is the very one that is read, whatever takes its path meanwhile.
 */
#include "nearby/open_shot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {

std::unique_ptr<QFile> openShot(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto file = std::make_unique<QFile>();
  // AutoCloseHandle hands the descriptor to the QFile; on every failure before that it is closed
  // by hand.
  if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return nullptr;
  }
  return file;
}

}  // namespace tavrin
