// Which desktop session Tavrin runs in, told in one place for every backend: the window
// system, the Wayland compositor, and the desktop.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

enum class WindowSystem { x11, wayland, other };
// Desktops with screenshot tools and services of their own; `other` for the rest.
enum class Desktop { kde, gnome, xfce, other };
enum class Compositor { none, kwin, mutter, other };

struct DesktopSession {
  WindowSystem windowSystem = WindowSystem::other;
  Desktop desktop = Desktop::other;
  Compositor compositor = Compositor::none;  // none unless on Wayland

  bool onX11() const { return windowSystem == WindowSystem::x11; }
  bool onWayland() const { return windowSystem == WindowSystem::wayland; }
  bool operator==(const DesktopSession&) const = default;
};

// The first desktop of XDG_CURRENT_DESKTOP (a list such as "ubuntu:GNOME") that Tavrin knows,
// whatever its case.
Desktop desktopNamed(const std::optional<std::string>& currentDesktop);

// The session of a program whose toolkit talks to the display through `windowSystem` (Qt's
// platform name: "xcb", "wayland", "offscreen" …) on the desktop XDG_CURRENT_DESKTOP names.
// The compositor is Plasma's or GNOME's own where the desktop is theirs.
DesktopSession desktopSession(std::string_view windowSystem,
                              const std::optional<std::string>& currentDesktop);

}  // namespace tavrin
