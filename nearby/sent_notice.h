// The words of the desktop notification after a send (platform/qt/desktop_notice).
#pragma once

#include <string>

namespace tavrin {

// What a successful send says: that the files went to the device, or, for a transport that
// reports no delivery, that they were handed to it for the device.
std::string sentNotice(size_t files, const std::string& device, const std::string& transport,
                       bool delivered);

// What a send says when only `files` of the `offered` went, before it says why.
std::string partlySentNotice(size_t files, size_t offered, const std::string& device,
                             const std::string& transport, bool delivered);

}  // namespace tavrin
