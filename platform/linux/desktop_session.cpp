/*
 * Matches the toolkit's platform name and the desktop list against fixed names, settling the
 * desktop first because the compositor under Wayland is derived from it.
 */
#include "platform/linux/desktop_session.h"

#include "core/unicode_text.h"

namespace tavrin {

Desktop desktopNamed(const std::optional<std::string>& currentDesktop) {
  std::string_view list = currentDesktop ? std::string_view(*currentDesktop) : "";
  while (!list.empty()) {
    const auto colon = list.find(':');
    const std::string name = lowercased(list.substr(0, colon));
    if (name == "kde") return Desktop::kde;
    if (name == "gnome") return Desktop::gnome;
    if (name == "xfce") return Desktop::xfce;
    // The last name ends the loop here: npos + 1 wraps to 0, so remove_prefix would drop nothing
    // and an unknown last name would be read forever.
    if (colon == std::string_view::npos) break;
    // "ubuntu:GNOME" has its colon at 6, so 7 characters go and "GNOME" is compared next.
    list.remove_prefix(colon + 1);
  }
  return Desktop::other;
}

DesktopSession desktopSession(std::string_view windowSystem,
                              const std::optional<std::string>& currentDesktop) {
  DesktopSession session;
  session.desktop = desktopNamed(currentDesktop);
  if (windowSystem == "xcb") {
    session.windowSystem = WindowSystem::x11;
  } else if (windowSystem == "wayland" || windowSystem.starts_with("wayland-")) {
    session.windowSystem = WindowSystem::wayland;
    session.compositor = session.desktop == Desktop::kde     ? Compositor::kwin
                         : session.desktop == Desktop::gnome ? Compositor::mutter
                                                             : Compositor::other;
  }
  return session;
}

}  // namespace tavrin
