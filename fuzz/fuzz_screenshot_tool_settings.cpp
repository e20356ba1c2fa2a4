// The screenshot tools' settings files (Spectacle, Flameshot, Xfce): whatever they hold, a
// folder read from them is an absolute path without NUL bytes or trailing separator.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/screenshot_tool_settings.h"

namespace {

void checkFolder(const std::optional<std::string>& folder) {
  if (!folder) return;
  if (folder->empty() || (*folder)[0] != '/' || folder->find('\0') != std::string::npos ||
      (folder->size() > 1 && folder->back() == '/')) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tavrin::VariableLookup variable =
      [](const std::string& name) -> std::optional<std::string> {
    if (name == "HOME") return std::string("/home/u");
    return std::nullopt;
  };
  checkFolder(tavrin::spectacleSaveFolder(text, "/home/u/Pictures", variable));
  checkFolder(tavrin::flameshotSaveFolder(text));
  checkFolder(tavrin::xfceScreenshooterFolder(text));
  tavrin::newestReleaseMajorVersion(text);
  return 0;
}
