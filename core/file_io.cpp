#include "core/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tavrin {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    reset();
    fd_ = other.fd_;
    other.fd_ = -1;
    return *this;
  }
  ~FileDescriptor() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded.
  bool reset() {
    if (fd_ < 0) return true;
    const bool ok = ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string parentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the temporary file `name` in `dirFd` belongs to no live writer: every writer holds
// a lock on its temporary file until it has renamed it. (Where files cannot be written
// unnamed, one that was created a moment ago and is still empty may be one whose writer has
// not taken its lock yet.)
bool abandoned(int dirFd, const char* name) {
  FileDescriptor fd(::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return false;
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;  // its writer is at work
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return info.st_size > 0 || now.tv_sec - info.st_mtim.tv_sec > 2;
}

// Temporary files of the same target left by a writer that was killed mid-write: the
// program's own pattern, "." + name + "." + six characters, and no live writer's.
void removeStaleTemporaries(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = "." + name + ".";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    if (entryName.size() == prefix.size() + 6 && entryName.substr(0, prefix.size()) == prefix &&
        abandoned(::dirfd(dir), entry->d_name)) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

void syncFolder(const std::string& folder) {
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) ::fsync(dir.get());
}

}  // namespace

std::optional<std::string> readWholeFile(const std::string& path, size_t maxBytes) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) {
    return std::nullopt;
  }
  std::string content;
  content.reserve(static_cast<size_t>(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const auto n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    if (content.size() + static_cast<size_t>(n) > maxBytes) return std::nullopt;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

namespace {

// A name of the temporaries' pattern that nothing in the folder has yet, for the file being
// written as `fd`: it is linked there, still locked, once its content is on disk.
bool linkUnderTemporaryName(int fd, const std::string& folder, const std::string& name,
                            std::string& temp) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder + "/." + name + ".";
    for (int i = 0; i < 6; ++i) temp += kLetters[::arc4random_uniform(sizeof kLetters - 1)];
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

Status writeFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string folder = parentOf(path);
  const std::string name = nameOf(path);
  std::string temp;
  // Written unnamed where the file system allows it, so that a writer killed mid-write leaves
  // nothing behind; else under a temporary name from the start.
  FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  const bool unnamed = fd.valid();
  if (!unnamed) {
    temp = folder + "/." + name + ".XXXXXX";
    fd = FileDescriptor(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid()) return Status::fromErrno(errno, name);
  }
  // Held until the file has been renamed into place (or the writer dies): other writers'
  // clean-up leaves the file alone while it is held. Both ways create the file 0600, private
  // to the user, which is what these files should be.
  ::flock(fd.get(), LOCK_EX);
  const bool written = writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
  if (unnamed && (!written || !linkUnderTemporaryName(fd.get(), folder, name, temp))) {
    return Status::fromErrno(errno, name);
  }
  if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
    const Status failure = Status::fromErrno(errno, name);
    ::unlink(temp.c_str());
    return failure;
  }
  fd.reset();  // flushed already: nothing of the content depends on the close
  syncFolder(folder);
  removeStaleTemporaries(folder, name);
  return {};
}

bool setAside(const std::string& path) {
  if (!pathExists(path)) return false;
  const std::filesystem::path target(path);
  const std::string prefix = target.filename().string() + ".unreadable";
  // Those set aside before, newest first (earlier versions kept up to a thousand).
  std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> aside;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const auto rest = name.substr(prefix.size());
    if (!rest.empty() && (rest[0] != '.' || rest.find_first_not_of("0123456789", 1) != rest.npos))
      continue;
    aside.emplace_back(entry.last_write_time(error), entry.path());
  }
  std::sort(aside.begin(), aside.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = kKeptAside - 1; i < aside.size(); ++i)
    std::filesystem::remove(aside[i].second, error);
  for (int n = 1; n <= kKeptAside; ++n) {
    const std::string name = path + ".unreadable" + (n == 1 ? "" : "." + std::to_string(n));
    if (pathExists(name)) continue;
    return ::rename(path.c_str(), name.c_str()) == 0;
  }
  return false;
}

bool pathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool createDirectories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return std::filesystem::is_directory(path, error);
}

}  // namespace tavrin
