// The nearby-sharing service from the module that holds it, loaded when a send first needs
// it: what only a send uses (the send window, the transports' networking, TLS) stays out of
// the idle program.
#pragma once

#include <QLibrary>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/qt_desktop.h"

namespace tavrin {

// What a sharing module exports under `kSharingModuleEntry`: makes its service, which the
// caller owns; `supportFolder` as for SharingFactory.
extern "C" {
typedef DesktopSharing* SharingModuleEntry(const char* supportFolder);
}
inline constexpr char kSharingModuleEntry[] = "tavrinMakeSharing";

// Why the module at `path` cannot be loaded safely (missing, not a module for this computer,
// cut short), or nothing.
std::optional<std::string> moduleProblem(const std::string& path);

class SharingModule : public DesktopSharing {
 public:
  SharingModule(std::string modulePath, std::string supportFolder);
  ~SharingModule() override;

  // Loads the module first, once it is checked whole and fit to load; none when it cannot be
  // loaded (said once on stderr, and why in whyNone()).
  std::shared_ptr<SharingService> nearbySharing() override;
  std::string whyNone() const override;
  // Only a loaded module can have a send window open.
  void raiseSendWindow() override;

  bool loaded() const { return loaded_ != nullptr; }

 private:
  bool load();

  std::string modulePath_;
  std::string supportFolder_;
  QLibrary library_;
  std::unique_ptr<DesktopSharing> loaded_;
  bool broken_ = false;
};

}  // namespace tavrin
