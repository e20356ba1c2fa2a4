/*
 * Reduces an error name to its last dotted part and matches it against known names, then the
 * standard D-Bus prefix, before falling back to the status's own message.
 */
#include "nearby/dbus_failure_text.h"

#include "platform/linux/translation.h"

namespace tavrin {

std::string dbusFailureText(const Status& status) {
  const std::string& name = status.detail();
  // Without a dot, npos + 1 wraps to 0 and the whole name is compared.
  const std::string last = name.substr(name.find_last_of('.') + 1);
  const auto any = [&last](std::initializer_list<const char*> names) {
    for (const char* n : names) {
      if (last == n) return true;
    }
    return false;
  };
  // Tested before the prefix, so org.freedesktop.DBus.Error.NoReply ends here, not as a general
  // service error.
  if (any({"NoReply", "Timeout", "TimedOut"})) return translated("it did not answer");
  if (any({"NotAuthorized", "AccessDenied", "Forbidden", "Rejected", "Refused", "NotPermitted"}))
    return translated("it refused");
  if (name.rfind("org.freedesktop.DBus.Error.", 0) == 0) {
    if (any({"ServiceUnknown", "NameHasNoOwner", "Disconnected", "UnknownObject",
             "UnknownMethod"})) {
      return translated("the sharing service stopped or changed");
    }
    return translated("the sharing service gave an error");
  }
  if (!status.message().empty()) return status.message();
  return translated("it gave no reason");
}

}  // namespace tavrin
