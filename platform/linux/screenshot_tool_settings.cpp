/*
 * Turns the text of screenshot tools' settings files into save folders, without touching the disk
 * itself. Each reader picks out an entry, undoes the escaping of its own format and passes the
 * result through one shared check that accepts absolute paths only. A missing or unusable entry
 * gives nothing, which lets the caller move on to its next source. The release reader does the
 * same for a version number in AppStream metainfo.
 */
#include "platform/linux/screenshot_tool_settings.h"

#include <utf8proc.h>

#include <charconv>

#include "core/paths.h"
#include "core/unicode_text.h"
#include "platform/linux/xdg_files.h"

namespace tavrin {
namespace {

bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Expects a code point that is no surrogate, which the caller checks. With at most four hex digits
// read, the value stays within 0xFFFF and fits the buffer.
void appendUtf8(std::string& out, unsigned cp) {
  utf8proc_uint8_t bytes[4];
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

// A location that names a folder: an absolute path, or a file URL of one.
std::optional<std::string> folderFromLocation(const std::string& location) {
  // Relative paths are refused because nothing here says what they would be relative to, and a NUL
  // because C file calls would stop reading the path there. Trailing slashes go, so "/shots//"
  // becomes "/shots", but "/" itself stays.
  auto path = pathFromLocation(location);
  if (!path || path->empty() || (*path)[0] != '/' || path->find('\0') != std::string::npos) {
    return std::nullopt;
  }
  while (path->size() > 1 && path->back() == '/') path->pop_back();
  return path;
}

}  // namespace

std::optional<std::string> expandVariables(std::string_view value, const VariableLookup& variable) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A "$" at the very end has no name after it and stays as it is.
    if (value[i] != '$' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[i + 1];
    if (next == '$') {
      out += '$';
      ++i;
    } else if (next == '(') {
      return std::nullopt;  // a shell command: never run on behalf of a settings file
    } else if (next == '{') {
      const auto close = value.find('}', i + 2);
      if (close == std::string_view::npos) return std::nullopt;
      out += variable(std::string(value.substr(i + 2, close - i - 2))).value_or("");
      i = close;
    } else if (isNameChar(next)) {
      size_t end = i + 1;
      while (end < value.size() && isNameChar(value[end])) ++end;
      out += variable(std::string(value.substr(i + 1, end - i - 1))).value_or("");
      // Stops on the name's last character, as the loop's own step moves past it: in "$HOME/x"
      // `end` is 5, `i` becomes 4 and copying resumes at "/".
      i = end - 1;
    } else {
      // Only the "$" is written; the character after it is copied in the next round.
      out += '$';
    }
  }
  return out;
}

std::optional<std::string> spectacleSaveFolder(std::string_view rc, const std::string& pictures,
                                               const VariableLookup& variable) {
  if (const auto entry = iniEntry(rc, "ImageSave", "imageSaveLocation")) {
    // Escapes are resolved before variables, so a backslash inside a variable's value is left
    // alone.
    std::optional<std::string> location = decodeIniEscapes(entry->raw);
    if (entry->flags.find('e') != std::string::npos)
      location = expandVariables(*location, variable);
    // A value refused for its shell command, or one that is no absolute path, does not end the
    // search; the older keys below still get their turn.
    if (location) {
      if (auto folder = folderFromLocation(*location)) return folder;
    }
  }
  if (const auto name = iniValue(rc, "ImageSave", "translatedScreenshotsFolder")) {
    if (auto folder = namedSubfolder(pictures, *name)) return folder;
  }
  if (const auto location = iniValue(rc, "Save", "defaultSaveLocation")) {
    if (auto folder = folderFromLocation(*location)) return folder;
  }
  return std::nullopt;
}

std::optional<std::string> namedSubfolder(const std::string& parent, const std::string& name) {
  // The name must stay a single step below `parent`: a slash or ".." could lead elsewhere.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos || !isValidUtf8(name)) {
    return std::nullopt;
  }
  return joinPath(parent, name);
}

std::string qtIniString(std::string_view raw) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c != '\\' || i + 1 == raw.size()) {
      out += c;
      continue;
    }
    const char next = raw[++i];
    switch (next) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        unsigned cp = 0;
        int digits = 0;
        // Reads as many hex digits as follow, up to four: "\xfc" gives 15 * 16 + 12 = 252, written
        // as the two UTF-8 bytes of "ü".
        while (digits < 4 && i + 1 < raw.size() && hexDigitValue(raw[i + 1]) >= 0) {
          cp = cp * 16 + static_cast<unsigned>(hexDigitValue(raw[++i]));
          ++digits;
        }
        // Qt writes UTF-16 units; a lone surrogate stands for nothing a path can hold.
        if (digits > 0 && (cp < 0xD800 || cp > 0xDFFF)) appendUtf8(out, cp);
        break;
      }
      default:
        out += next;  // "\\", "\"" and the like
        break;
    }
  }
  return out;
}

std::optional<std::string> flameshotSaveFolder(std::string_view ini) {
  const auto entry = iniEntry(ini, "General", "savePath");
  if (!entry) return std::nullopt;
  // The raw entry is needed here because `qtIniString` does the unescaping, and doing it twice
  // would damage backslashes.
  return folderFromLocation(qtIniString(entry->raw));
}

std::optional<std::string> xfceScreenshooterFolder(std::string_view rc) {
  const auto entry = iniEntry(rc, "", "screenshot_dir");
  if (!entry) return std::nullopt;
  return folderFromLocation(entry->raw);
}

std::optional<int> newestReleaseMajorVersion(std::string_view metainfo) {
  // AppStream lists releases newest first.
  const auto release = metainfo.find("<release ");
  if (release == std::string_view::npos) return std::nullopt;
  const auto end = metainfo.find('>', release);
  if (end == std::string_view::npos) return std::nullopt;  // a file cut short inside the tag
  // The search ends with the tag, so a version in a later release is not taken for this one's.
  const auto attribute = metainfo.substr(release, end - release).find("version=");
  if (attribute == std::string_view::npos) return std::nullopt;
  // `attribute` counts from the start of the tag, hence the sum; 8 is the length of "version=".
  // For `<release version="22.12.3">` that is 9 + 8 = 17, the opening quote.
  auto value = metainfo.substr(release + attribute + 8);
  if (value.empty() || (value[0] != '"' && value[0] != '\'')) return std::nullopt;
  value.remove_prefix(1);
  int major = 0;
  // Parsing stops at the first character that is no digit, so "22.12.3" gives 22; text without a
  // leading number, or one too large for an int, gives nothing.
  const auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), major);
  if (error != std::errc() || ptr == value.data()) return std::nullopt;
  return major;
}

}  // namespace tavrin
