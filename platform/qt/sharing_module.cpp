#include "platform/qt/sharing_module.h"

#include <cstdio>

namespace tavrin {

SharingModule::SharingModule(std::string modulePath, std::string supportFolder)
    : supportFolder_(std::move(supportFolder)), library_(QString::fromStdString(modulePath)) {
  // Every symbol at once: a module that does not fit this program fails here, with a reason,
  // and never later in the middle of a send.
  library_.setLoadHints(QLibrary::ResolveAllSymbolsHint);
}

// The service goes before its code would; the module itself stays loaded (its Qt classes and
// threads outlive any unloading that could be done safely).
SharingModule::~SharingModule() {
  loaded_.reset();
}

bool SharingModule::load() {
  if (loaded_) return true;
  auto* entry = reinterpret_cast<SharingModuleEntry*>(library_.resolve(kSharingModuleEntry));
  if (entry) loaded_.reset(entry(supportFolder_.c_str()));
  if (!loaded_ && !toldWhy_) {
    toldWhy_ = true;
    std::fprintf(stderr, "tavrin: nearby sharing cannot be loaded: %s\n",
                 library_.errorString().toLocal8Bit().constData());
  }
  return loaded_ != nullptr;
}

std::shared_ptr<SharingService> SharingModule::nearbySharing() {
  return load() ? loaded_->nearbySharing() : nullptr;
}

void SharingModule::raiseSendWindow() {
  if (loaded_) loaded_->raiseSendWindow();
}

}  // namespace tavrin
