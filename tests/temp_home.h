// A temporary home folder with its own XDG locations, removed afterwards.
#pragma once

#include <map>
#include <string>

namespace tavrin::testing {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  // HOME, with the XDG locations' defaults under it; the data folders are the fixture's too,
  // so that the tools installed on this machine do not count.
  std::map<std::string, std::string> environment() const {
    return {{"HOME", root_}, {"XDG_DATA_DIRS", root_ + "/share"}};
  }

  std::string supportDir() const { return path(".local/share/Pelmora"); }
  std::string desktop() const { return path("Desktop"); }

  // Writes a file (creating its folders) and returns its path.
  std::string write(const std::string& relative, const std::string& content) const;
  std::string mkdir(const std::string& relative) const;
  static void setModified(const std::string& path, double secondsSince1970);
  static std::string read(const std::string& path);
  static bool exists(const std::string& path);

 private:
  std::string root_;
};

}  // namespace tavrin::testing
