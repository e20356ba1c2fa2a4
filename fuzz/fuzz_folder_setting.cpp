// folder.txt: a trimmed setting with tilde expansion always gives an absolute path.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/paths.h"
#include "core/unicode_text.h"

namespace {

// Fixed answers in place of the real system, so that a result depends on the input alone and a
// crash can be repeated.
class FuzzSystem : public tavrin::SystemServices {
 public:
  std::string homeDirectory() const override { return "/home/fuzz"; }
  std::optional<std::string> homeProblem() const override { return std::nullopt; }
  // One known user and no other, so that "~other" and "~nobody" offer both outcomes of the lookup.
  std::optional<std::string> homeDirectoryOfUser(const std::string& user) const override {
    if (user == "other") return "/home/other";
    return std::nullopt;
  }
  std::string applicationSupportDirectory() const override { return "/home/fuzz/.local/share"; }
  std::string desktopDirectory() const override { return "/home/fuzz/Desktop"; }
  std::optional<std::string> systemScreenshotLocation() const override { return std::nullopt; }
  std::vector<std::string> screenshotNameParts() const override { return {}; }
  std::vector<std::string> screenshotSettingsFolders() const override { return {}; }
  std::string currentDirectory() const override { return "/work"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // trimWhitespace expects valid UTF-8, so other input ends here.
  if (!tavrin::isValidUtf8(bytes)) return 0;
  const std::string setting = tavrin::trimWhitespace(bytes);
  // Nothing but white space is no setting, and the promise of an absolute path does not cover it.
  if (setting.empty()) return 0;
  const FuzzSystem system;
  const std::string folder = tavrin::absolutePath(tavrin::expandTilde(setting, system), system);
  if (folder.empty() || folder[0] != '/') std::abort();
  // The root "/" alone may end in a separator; a result like "/work/" aborts.
  if (folder.size() > 1 && folder.back() == '/') std::abort();
  const std::string standard = tavrin::standardPath(folder);
  if (standard.empty() || standard[0] != '/') std::abort();
  return 0;
}
