// The nearby-sharing service on this desktop.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tavrin {

std::unique_ptr<SharingServices> makeSharingServices(const std::string& supportFolder);

}  // namespace tavrin
