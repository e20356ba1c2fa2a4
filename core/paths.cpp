/*
 * Builds and tidies paths as text: only the home and current directories are asked of the system,
 * and nothing here checks that a path exists.
 */
#include "core/paths.h"

#include <filesystem>

namespace tavrin {

std::string expandTilde(const std::string& path, const SystemServices& system) {
  if (path.empty() || path[0] != '~') return path;
  const auto slash = path.find('/');
  // For "~ann/x", `user` is "ann" and `rest` is "/x"; for "~" alone both are empty.
  const std::string user =
      path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string rest = slash == std::string::npos ? "" : path.substr(slash);
  if (user.empty()) return system.homeDirectory() + rest;
  const auto home = system.homeDirectoryOfUser(user);
  return home ? *home + rest : path;
}

std::string absolutePath(const std::string& path, const SystemServices& system) {
  std::string absolute =
      !path.empty() && path[0] == '/' ? path : joinPath(system.currentDirectory(), path);
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

std::string standardPath(const std::string& absolute) {
  // Works on the text alone, so ".." after a symbolic link just drops the link's name:
  // "/a/link/../b/" becomes "/a/b/", then "/a/b" below.
  std::string normal = std::filesystem::path(absolute).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (name.empty()) return folder;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace tavrin
