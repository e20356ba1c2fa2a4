/*
 * Works out where the user's files live on Linux: the home folder, the XDG data and configuration
 * folders, the desktop and the screenshot folders. Variables are read through the injected
 * environment function, afresh on each call, and no result is kept. The home folder underlies the
 * rest: the other paths are built from it when no setting names them. For questions about
 * screenshots, these paths, the environment and the translator are bundled into one context, which
 * the screenshot tool functions answer from.
 */
#include "platform/linux/linux_system_services.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "core/paths.h"
#include "platform/linux/xdg_files.h"

namespace tavrin {
namespace {

std::optional<std::string> homeFromPasswd(const char* user) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  const int error = user ? getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found)
                         : getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
  // An unknown user is no error to these calls: they return 0 and leave `found` null, so both are
  // checked.
  if (error != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
  // pw_dir points into `buffer`, which ends with this function, so the text is copied out.
  return std::string(found->pw_dir);
}

}  // namespace

LinuxSystemServices::LinuxSystemServices()
    : LinuxSystemServices([](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      }) {}

LinuxSystemServices::LinuxSystemServices(Environment environment, Translator translate)
    : environment_(std::move(environment)), translate_(std::move(translate)) {}

std::optional<std::string> LinuxSystemServices::absoluteVariable(const char* name) const {
  auto value = environment_(name);
  // A relative value counts as unset: XDG_DATA_HOME="data" gives nothing, and the caller falls
  // back to .local/share under the home folder.
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return value;
}

std::string LinuxSystemServices::homeDirectory() const {
  const auto home = environment_("HOME");
  if (home && !home->empty()) return *home;
  return homeFromPasswd(nullptr).value_or("/");
}

std::optional<std::string> LinuxSystemServices::homeProblem() const {
  const std::string home = homeDirectory();
  struct stat info {};
  if (!home.empty() && home[0] == '/' && ::stat(home.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
    return std::nullopt;
  // Tells which source to blame: with HOME="work" the message opens with HOME and ends in "not an
  // absolute path"; with HOME unset, a passwd folder that is missing is named as the home folder.
  const bool fromEnvironment = environment_("HOME").value_or("") == home;
  return std::string(fromEnvironment ? "HOME is set to \"" : "The home folder, \"") + home +
         "\", which is not " + (home.empty() || home[0] != '/' ? "an absolute path" : "a folder") +
         "; Tavrin keeps its files and finds the screenshots there. Set HOME to your home folder.";
}

std::optional<std::string> LinuxSystemServices::homeDirectoryOfUser(const std::string& user) const {
  return homeFromPasswd(user.c_str());
}

std::string LinuxSystemServices::applicationSupportDirectory() const {
  if (auto data = absoluteVariable("XDG_DATA_HOME")) return *data;
  return joinPath(homeDirectory(), ".local/share");
}

std::string LinuxSystemServices::configDirectory() const {
  if (auto config = absoluteVariable("XDG_CONFIG_HOME")) return *config;
  return joinPath(homeDirectory(), ".config");
}

std::optional<std::string> LinuxSystemServices::userDir(const char* key) const {
  const auto text = readWholeFile(joinPath(configDirectory(), "user-dirs.dirs"));
  if (!text) return std::nullopt;
  return userDirFromText(*text, key, homeDirectory());
}

std::string LinuxSystemServices::desktopDirectory() const {
  return userDir("XDG_DESKTOP_DIR").value_or(joinPath(homeDirectory(), "Desktop"));
}

ScreenshotToolContext LinuxSystemServices::screenshotToolContext() const {
  // Holds `this`, so the context must not be used after this object is gone. HOME is answered by
  // homeDirectory(), so a tool's settings that refer to it resolve even when the variable is unset
  // or empty.
  VariableLookup variable = [this](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return homeDirectory();
    return environment_(name);
  };
  // Passed on twice: once with the fallback filled in, once as found, so that a configured folder
  // can be told from the assumed one.
  const auto pictures = userDir("XDG_PICTURES_DIR");
  return {std::move(variable),
          configDirectory(),
          pictures.value_or(joinPath(homeDirectory(), "Pictures")),
          translate_,
          pictures,
          homeDirectory()};
}

std::optional<std::string> LinuxSystemServices::systemScreenshotLocation() const {
  return screenshotToolFolder(screenshotToolContext());
}

std::vector<std::string> LinuxSystemServices::screenshotSettingsFolders() const {
  // spectaclerc and user-dirs.dirs live in the configuration folder itself.
  const std::string config = configDirectory();
  return {config, joinPath(config, "flameshot"), joinPath(config, "xfce4")};
}

std::vector<std::string> LinuxSystemServices::screenshotNameParts() const {
  return screenshotToolNameParts(screenshotToolContext());
}

std::string LinuxSystemServices::currentDirectory() const {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a buffer too small is worth another try, with 4096 growing to 8192 and so on; any other
    // failure, such as a deleted folder, would repeat forever.
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string runningProgramPath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("tavrin") : path.string();
}

double SystemClock::now() const {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

}  // namespace tavrin
