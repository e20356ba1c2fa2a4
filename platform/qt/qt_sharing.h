// The nearby-sharing service on this desktop.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace tavrin {

std::unique_ptr<SharingServices> makeSharingServices();

}  // namespace tavrin
