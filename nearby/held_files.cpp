/*
 * Gives a send a private folder of hard links to its files, so that a path replaced later does not
 * change what is read. Each file is opened and compared with the identity recorded earlier, and
 * the link is made from that same open descriptor. A map leads from each given path back to the
 * original.
 */
#include "nearby/held_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "core/held_sends.h"

namespace tavrin {
namespace {

FileIdentity identityOf(const struct stat& info) {
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

}  // namespace

// lstat does not follow a symbolic link, so a link has no identity, just like a folder or a
// missing file.
std::optional<FileIdentity> FileIdentity::of(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return identityOf(info);
}

bool FileIdentity::operator==(const FileIdentity& o) const {
  return device == o.device && inode == o.inode && size == o.size &&
         modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
}

// The old folder is removed first, and the other's name is emptied so that its release cannot
// delete the folder taken over.
HeldFiles& HeldFiles::operator=(HeldFiles&& other) noexcept {
  if (this != &other) {
    release();
    folder_ = std::exchange(other.folder_, {});
    held_ = std::move(other.held_);
    originals_ = std::move(other.originals_);
  }
  return *this;
}

std::optional<HeldFiles> HeldFiles::hold(const std::string& folder,
                                         const std::vector<std::string>& paths,
                                         const std::vector<std::optional<FileIdentity>>& identities,
                                         size_t* changed) {
  HeldFiles held;
  std::error_code error;
  if (!folder.empty() && (std::filesystem::create_directories(folder, error) ||
                          std::filesystem::is_directory(folder, error))) {
    ::chmod(folder.c_str(), 0700);
    removeHeldSends(folder, std::chrono::hours(24));  // a day: longer than any daemon reads
    std::string own = folder + "/" + kHeldSendPrefix + "XXXXXX";
    // mkdtemp fills in the X's in place. If it fails, the folder stays empty and the original
    // paths are given out.
    if (::mkdtemp(own.data())) held.folder_ = own;
  }
  for (size_t i = 0; i < paths.size(); ++i) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps a FIFO
    // from blocking the open before fstat can reject it.
    const int fd = ::open(paths[i].c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    const bool same = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                      i < identities.size() && identities[i] && identityOf(info) == *identities[i];
    if (!same) {
      if (fd >= 0) ::close(fd);
      if (changed) *changed = i;
      return std::nullopt;  // (and what was linked goes with `held`)
    }
    std::string given = paths[i];
    if (!held.folder_.empty()) {
      // A hard link to the opened file itself, made through its descriptor.
      const std::string link =
          held.folder_ + "/" + std::filesystem::path(paths[i]).filename().string();
      const std::string opened = "/proc/self/fd/" + std::to_string(fd);
      // The /proc entry is itself a symbolic link, hence AT_SYMLINK_FOLLOW. Linking fails across
      // file systems or when an earlier file took the same name; the original path is then used.
      if (::linkat(AT_FDCWD, opened.c_str(), AT_FDCWD, link.c_str(), AT_SYMLINK_FOLLOW) == 0)
        given = link;
    }
    ::close(fd);
    held.originals_[given] = paths[i];
    held.held_.push_back(std::move(given));
  }
  return held;
}

std::string HeldFiles::original(const std::string& held) const {
  const auto found = originals_.find(held);
  return found == originals_.end() ? held : found->second;
}

void HeldFiles::release() {
  if (folder_.empty()) return;
  std::error_code error;
  // Only the links go; the originals keep their own names and data.
  std::filesystem::remove_all(folder_, error);
  folder_.clear();
}

}  // namespace tavrin
