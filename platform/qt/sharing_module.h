// The nearby-sharing service from the module that holds it, loaded when a send first needs
// it: what only a send uses (the send window, the transports' networking, TLS) stays out of
// the idle program.
#pragma once

#include <QLibrary>
#include <memory>
#include <string>

#include "platform/qt/qt_desktop.h"

namespace tavrin {

// What a sharing module exports under `kSharingModuleEntry`: makes its service, which the
// caller owns; `supportFolder` as for SharingFactory.
extern "C" {
typedef DesktopSharing* SharingModuleEntry(const char* supportFolder);
}
inline constexpr char kSharingModuleEntry[] = "tavrinMakeSharing";

class SharingModule : public DesktopSharing {
 public:
  SharingModule(std::string modulePath, std::string supportFolder);
  ~SharingModule() override;

  // Loads the module first; none when it cannot be loaded (said once on stderr).
  std::shared_ptr<SharingService> nearbySharing() override;
  // Only a loaded module can have a send window open.
  void raiseSendWindow() override;

  bool loaded() const { return loaded_ != nullptr; }

 private:
  bool load();

  std::string supportFolder_;
  QLibrary library_;
  std::unique_ptr<DesktopSharing> loaded_;
  bool toldWhy_ = false;
};

}  // namespace tavrin
