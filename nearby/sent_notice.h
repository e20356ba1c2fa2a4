// Desktop notifications (org.freedesktop.Notifications): a word after a send. Nothing waits
// for the answer, and without a notification service nothing else changes.
#pragma once

#include <QDBusConnection>
#include <string>

namespace tavrin {

// Tells `sentence` under Tavrin's name, with the picture of the status icon (the mode in
// force): a banner's bold first line is short, and would cut a sentence off.
void notifyDesktop(QDBusConnection bus, const std::string& sentence);

// What a successful send says: that the files went to the device, or, for a transport that
// reports no delivery, that they were handed to it for the device.
std::string sentNotice(size_t files, const std::string& device, const std::string& transport,
                       bool delivered);

// What a send says when only `files` of the `offered` went, before it says why.
std::string partlySentNotice(size_t files, size_t offered, const std::string& device,
                             const std::string& transport, bool delivered);

}  // namespace tavrin
