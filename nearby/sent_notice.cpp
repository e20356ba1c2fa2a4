#include "nearby/sent_notice.h"

#include "core/text_template.h"
#include "notifications_proxy.h"
#include "platform/linux/translation.h"

namespace tavrin {

void notifyDesktop(QDBusConnection bus, const std::string& summary, const std::string& body) {
  if (!bus.isConnected()) return;
  OrgFreedesktopNotificationsInterface notifications("org.freedesktop.Notifications",
                                                     "/org/freedesktop/Notifications", bus);
  notifications.Notify("Tavrin", 0, "tavrin", QString::fromStdString(summary),
                       QString::fromStdString(body), {}, {}, -1);
}

std::string sentNotice(size_t files, const std::string& device, const std::string& transport,
                       bool delivered) {
  const std::string count = std::to_string(files);
  if (delivered) {
    return fillText(translatedPlural("Sent {count} screenshot to {device}",
                                     "Sent {count} screenshots to {device}", files),
                    {{"count", count}, {"device", device}});
  }
  return fillText(translatedPlural("Handed {count} screenshot to {service} for {device}",
                                   "Handed {count} screenshots to {service} for {device}", files),
                  {{"count", count}, {"service", transport}, {"device", device}});
}

}  // namespace tavrin
