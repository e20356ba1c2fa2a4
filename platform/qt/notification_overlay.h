// The mode confirmation as the desktop's own transient notification: a banner that takes no
// focus, click or key and stays out of the notification list. For Wayland compositors without
// a layer shell (GNOME's Mutter), where a window cannot choose its place and an ordinary one
// lands in a corner and takes the focus.
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <memory>
#include <string>

#include "platform/platform.h"

class OrgFreedesktopNotificationsInterface;

namespace tavrin {

class NotificationOverlays {
 public:
  explicit NotificationOverlays(QDBusConnection bus);
  ~NotificationOverlays();
  // Whether a notification service has answered. Asked once, without waiting, at creation;
  // until the answer comes this is false.
  bool available() const { return *answered_; }
  // A banner with the text, and the icon as its picture (the mode's own icon).
  std::unique_ptr<OverlayWindow> makeWindow(const std::string& text, const QImage& icon);

 private:
  std::shared_ptr<OrgFreedesktopNotificationsInterface> notifications_;
  std::shared_ptr<bool> answered_ = std::make_shared<bool>(false);
  std::shared_ptr<uint> last_ = std::make_shared<uint>(0);
};

}  // namespace tavrin
