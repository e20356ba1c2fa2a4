// Readers for the desktop's own configuration files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// The value of `key` (e.g. "XDG_DESKTOP_DIR") in a user-dirs.dirs text: "$HOME/..." or an
// absolute path in double quotes. Nothing when absent or not in one of those forms.
std::optional<std::string> userDirFromText(std::string_view text, std::string_view key,
                                           const std::string& home);

// The last entry `key` in `[group]` of an ini text: its value as written (trimmed, escapes
// not decoded) and its KDE flags (the "e" of "key[$e]"). An empty group names the entries
// before the first group header. Nothing when absent.
struct IniEntry {
  std::string raw;
  std::string flags;
};
std::optional<IniEntry> iniEntry(std::string_view text, std::string_view group,
                                 std::string_view key);

// The value of `key` in `[group]` of a KDE-style ini text (e.g. spectaclerc), with the
// format's escapes decoded. Nothing when absent.
std::optional<std::string> iniValue(std::string_view text, std::string_view group,
                                    std::string_view key);
// The value of a hexadecimal digit, or -1.
int hexDigitValue(char c);

// A KDE-style ini value's escapes ("\s", "\t", "\xHH" …) decoded.
std::string decodeIniEscapes(std::string_view value);

// A "file://" URL turned into a path (percent escapes decoded); other text is returned as it
// is. Nothing for a URL of another scheme or host.
std::optional<std::string> pathFromLocation(const std::string& location);

}  // namespace tavrin
