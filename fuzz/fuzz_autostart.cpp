// The autostart entry: any text reads without a crash, and the entry Tavrin writes for any absolute
// program path reads as enabled for that program, with its Exec line on one line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/linux/autostart_login_item.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tavrin::autostartEnabledByText(text, "/usr/bin/tavrin");
  const std::string program(text.substr(0, 256));
  if (program.find('\0') != std::string::npos) return 0;
  const std::string exec = tavrin::desktopEntryExec(program);
  if (exec.find('\n') != std::string::npos || exec.find('\r') != std::string::npos) std::abort();
  // The entry written for a program starts that program (an empty name or one that a
  // session would look up on PATH is no program path of ours).
  if (program.empty() || program[0] != '/') return 0;
  if (!tavrin::autostartEnabledByText(tavrin::autostartEntryText(program, "tavrin"), program))
    std::abort();
  return 0;
}
