// KDE Spectacle's settings file: the save location, as a URL or a path, gives a path without NUL bytes or nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/xdg_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto location = tavrin::iniValue(text, "ImageSave", "imageSaveLocation");
  if (!location) return 0;
  if (const auto path = tavrin::pathFromLocation(*location);
      path && location->rfind("file:", 0) == 0 &&
      (path->empty() || (*path)[0] != '/' || path->find('\0') != std::string::npos)) {
    std::abort();
  }
  return 0;
}
