#include "platform/linux/autostart_login_item.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/file_io.h"
#include "platform/linux/xdg_files.h"

namespace tavrin {
namespace {

std::string folderOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

// The same file, however it is named (a symbolic link, /bin for /usr/bin).
bool sameProgram(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// A bare program name, as the session would find it on PATH.
std::string onPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return name;
}

// What an entry says: whether it is turned off, and the program it would start, as the
// session would find it.
struct EntryState {
  bool turnedOff = false;
  std::optional<std::string> program;
};

EntryState entryState(std::string_view text) {
  EntryState state;
  state.turnedOff = iniValue(text, "Desktop Entry", "Hidden") == "true" ||
                    iniValue(text, "Desktop Entry", "X-GNOME-Autostart-enabled") == "false";
  const auto exec = iniValue(text, "Desktop Entry", "Exec");
  if (const auto started = exec ? programOfExec(*exec) : std::nullopt) {
    state.program = onPath(*started);
  }
  return state;
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(std::string entryPath, std::string program)
    : entryPath_(std::move(entryPath)), program_(std::move(program)) {}

bool AutostartLoginItem::isEnabled() {
  const auto text = readWholeFile(entryPath_);
  return text && autostartEnabledByText(*text, program_);
}

bool autostartEnabledByText(std::string_view text, const std::string& program) {
  const EntryState entry = entryState(text);
  return !entry.turnedOff && entry.program && sameProgram(*entry.program, program);
}

std::optional<std::string> programOfExec(std::string_view exec) {
  size_t i = 0;
  while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
  std::string quoted;
  if (i < exec.size() && exec[i] == '"') {
    bool closed = false;
    for (++i; i < exec.size(); ++i) {
      if (exec[i] == '"') {
        closed = true;
        break;
      }
      if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
      quoted += exec[i];
    }
    if (!closed) return std::nullopt;
  } else {
    while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') quoted += exec[i++];
  }
  // "%%" is a literal percent sign; any other field code is no part of a program's name.
  std::string program;
  for (size_t k = 0; k < quoted.size(); ++k) {
    if (quoted[k] == '%') {
      if (k + 1 == quoted.size() || quoted[k + 1] != '%') return std::nullopt;
      ++k;
    }
    program += quoted[k];
  }
  if (program.empty()) return std::nullopt;
  return program;
}

Status AutostartLoginItem::registerLoginItem() {
  std::error_code error;
  std::filesystem::create_directories(folderOf(entryPath_), error);
  if (error) return Status::fromErrno(error.value());
  return writeFileAtomically(entryPath_, autostartEntryText(program_, "tavrin"));
}

bool AutostartLoginItem::adoptIfStale() {
  const auto text = readWholeFile(entryPath_);
  if (!text || iniValue(*text, "Desktop Entry", "Name") != "Tavrin") return false;
  const EntryState entry = entryState(*text);
  if (entry.turnedOff || !entry.program || sameProgram(*entry.program, program_)) return false;
  struct stat info {};
  if (::stat(entry.program->c_str(), &info) == 0) return false;  // it starts something real
  return registerLoginItem().ok();
}

Status AutostartLoginItem::unregisterLoginItem() {
  if (::unlink(entryPath_.c_str()) != 0 && errno != ENOENT) return Status::fromErrno(errno);
  return {};
}

namespace {

// A string value of a desktop entry: backslash escapes, nothing else.
std::string desktopEntryString(const std::string& text) {
  std::string value;
  for (const char c : text) {
    if (c == '\\') {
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

}  // namespace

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
  // Field codes start with %; the value itself is a string with backslash escapes.
  std::string fieldCodesEscaped;
  for (const char c : exec) {
    fieldCodesEscaped += c;
    if (c == '%') fieldCodesEscaped += '%';
  }
  return desktopEntryString(fieldCodesEscaped);
}

std::string autostartEntryText(const std::string& program, const std::string& icon) {
  // TryExec: once the program is removed, the desktop skips the entry without a word.
  return "[Desktop Entry]\nType=Application\nName=Tavrin\nExec=" + desktopEntryExec(program) +
         "\nTryExec=" + desktopEntryString(program) + "\nIcon=" + icon +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

}  // namespace tavrin
