// The words of a Linux desktop for the program's texts.
#pragma once

#include "platform/platform.h"

namespace tavrin {

const PlatformWords& linuxWords();

}  // namespace tavrin
