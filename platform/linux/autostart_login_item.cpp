#include "platform/linux/autostart_login_item.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/file_io.h"
#include "platform/linux/xdg_files.h"

namespace tavrin {
namespace {

PlatformError systemError(int error) {
  return {"POSIX", error, std::strerror(error)};
}

std::string folderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(std::string entryPath, std::string program)
    : entryPath_(std::move(entryPath)), program_(std::move(program)) {}

int AutostartLoginItem::status() {
  const auto text = readWholeFile(entryPath_);
  return text ? autostartStatusFromText(*text) : kLoginItemNotRegistered;
}

int autostartStatusFromText(std::string_view text) {
  const auto hidden = iniValue(text, "Desktop Entry", "Hidden");
  const auto enabled = iniValue(text, "Desktop Entry", "X-GNOME-Autostart-enabled");
  if (hidden == "true" || enabled == "false") return kLoginItemNotRegistered;
  return kLoginItemEnabled;
}

std::optional<PlatformError> AutostartLoginItem::registerLoginItem() {
  std::error_code error;
  std::filesystem::create_directories(folderOf(entryPath_), error);
  if (error) return systemError(error.value());
  errno = 0;
  if (!writeFileAtomically(entryPath_, autostartEntryText(program_, "tavrin"))) {
    return systemError(errno != 0 ? errno : EIO);
  }
  return std::nullopt;
}

std::optional<PlatformError> AutostartLoginItem::unregisterLoginItem() {
  if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT) return systemError(errno);
  return std::nullopt;
}

std::string desktopEntryExec(const std::string& program) {
  static const std::string kReserved = " \t\n\r\"'\\><~|&;$*?#()`";
  std::string exec;
  if (program.find_first_of(kReserved) == std::string::npos) {
    exec = program;
  } else {
    exec = "\"";
    for (const char c : program) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
      exec += c;
    }
    exec += '"';
  }
  // Field codes start with %, and the value itself is a string with backslash escapes.
  std::string value;
  for (const char c : exec) {
    if (c == '%') {
      value += "%%";
    } else if (c == '\\') {
      value += "\\\\";
    } else if (c == '\n') {
      value += "\\n";
    } else if (c == '\t') {
      value += "\\t";
    } else if (c == '\r') {
      value += "\\r";
    } else {
      value += c;
    }
  }
  return value;
}

std::string autostartEntryText(const std::string& program, const std::string& icon) {
  return "[Desktop Entry]\nType=Application\nName=Tavrin\nExec=" + desktopEntryExec(program) +
         "\nIcon=" + icon + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace tavrin
