#include "platform/qt/current_session.h"

#include <QGuiApplication>

namespace tavrin {

const DesktopSession& currentSession() {
  static const DesktopSession session = [] {
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    return desktopSession(
        QGuiApplication::platformName().toStdString(),
        desktop.isNull() ? std::nullopt : std::optional<std::string>(desktop.toStdString()));
  }();
  return session;
}

}  // namespace tavrin
