/*
 * Makes a uniquely named folder, lets tests fill and inspect it, and removes it with everything
 * inside on destruction.
 */
#include "tests/temp_home.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrin::testing {

namespace fs = std::filesystem;

TempHome::TempHome() {
  // mkdtemp overwrites the six X's in place, so the string must be writable and root_ is copied
  // only afterwards.
  std::string pattern = (fs::temp_directory_path() / "tavrin-home-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempHome::~TempHome() {
  // The error code overloads keep exceptions from leaving the destructor.
  std::error_code error;
  // Give back permissions that a test took away, so that everything can be removed.
  for (auto it = fs::recursive_directory_iterator(root_, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Done before the iterator advances, since that is when it enters a folder.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(root_, error);
}

std::string TempHome::write(const std::string& relative, const std::string& content) const {
  const std::string full = path(relative);
  fs::create_directories(fs::path(full).parent_path());
  std::ofstream(full, std::ios::binary) << content;
  return full;
}

std::string TempHome::mkdir(const std::string& relative) const {
  const std::string full = path(relative);
  fs::create_directories(full);
  return full;
}

void TempHome::setModified(const std::string& path, double secondsSince1970) {
  // Rounding down keeps the nanoseconds from being negative: -0.5 becomes -1 s and 500000000 ns.
  const double whole = std::floor(secondsSince1970);
  const struct timespec times[2] = {
      {static_cast<time_t>(whole), 0},
      {static_cast<time_t>(whole), static_cast<long>((secondsSince1970 - whole) * 1e9)}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("utimensat failed for " + path);
  }
}

std::string TempHome::read(const std::string& path) {
  // A missing file reads as empty text.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TempHome::exists(const std::string& path) {
  std::error_code error;
  // The link itself is examined, so a dangling one exists.
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace tavrin::testing
