#include "platform/linux/xdg_files.h"

#include <vector>

#include "core/file_url.h"

namespace tavrin {
namespace {

std::string_view trimAscii(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  while (!text.empty()) {
    const auto end = text.find('\n');
    result.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return result;
}

}  // namespace

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodeIniEscapes(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x':
        if (i + 2 < value.size() && hexDigitValue(value[i + 1]) >= 0 &&
            hexDigitValue(value[i + 2]) >= 0) {
          out += static_cast<char>(hexDigitValue(value[i + 1]) * 16 + hexDigitValue(value[i + 2]));
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      default:
        out += next;
        break;
    }
  }
  return out;
}

std::optional<std::string> userDirFromText(std::string_view text, std::string_view key,
                                           const std::string& home) {
  std::optional<std::string> found;
  for (auto line : lines(text)) {
    line = trimAscii(line);
    if (line.empty() || line[0] == '#') continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || trimAscii(line.substr(0, equals)) != key) continue;
    auto value = trimAscii(line.substr(equals + 1));
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string path;
    if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/')) {
      path = home;
      value.remove_prefix(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      path += value[i];
    }
    found = path;  // the last assignment wins, as in a shell
  }
  return found;
}

std::optional<IniEntry> iniEntry(std::string_view text, std::string_view group,
                                 std::string_view key) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  std::optional<IniEntry> found;
  bool inGroup = group.empty();
  for (auto line : lines(text)) {
    line = trimAscii(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      inGroup = !group.empty() && line.size() == group.size() + 2 && line.back() == ']' &&
                line.substr(1, group.size()) == group;
      continue;
    }
    if (!inGroup) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    auto name = trimAscii(line.substr(0, equals));
    std::string flags;
    // Flags such as "[$e]" follow the key; localised variants ("key[de]") are other keys.
    if (const auto start = name.find("[$"); start != std::string_view::npos) {
      const auto end = name.find(']', start);
      if (end != std::string_view::npos) flags = name.substr(start + 2, end - start - 2);
      name = trimAscii(name.substr(0, start));
    }
    if (name == key) found = IniEntry{std::string(trimAscii(line.substr(equals + 1))), flags};
  }
  return found;
}

std::optional<std::string> iniValue(std::string_view text, std::string_view group,
                                    std::string_view key) {
  const auto entry = iniEntry(text, group, key);
  if (!entry) return std::nullopt;
  return decodeIniEscapes(entry->raw);
}

std::optional<std::string> pathFromLocation(const std::string& location) {
  if (location.rfind("file:", 0) == 0) return pathFromFileUrl(location);
  if (location.find("://") != std::string::npos) return std::nullopt;
  return location;
}

}  // namespace tavrin
