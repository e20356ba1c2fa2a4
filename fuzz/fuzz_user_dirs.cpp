// user-dirs.dirs: a value read is absolute (home-relative values are joined to the home).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/linux/xdg_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"XDG_DESKTOP_DIR", "XDG_PICTURES_DIR"}) {
    if (const auto dir = tavrin::userDirFromText(text, key, "/home/fuzz")) {
      if (dir->empty() || (*dir)[0] != '/') std::abort();
    }
  }
  return 0;
}
