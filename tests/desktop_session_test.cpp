// The session decides which shortcut service and overlay Tavrin uses.
#include "platform/linux/desktop_session.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Each case gives desktopSession a Qt platform name and a colon-separated desktop list. "GNOME"
// and "gnome" match alike, unknown names are skipped and the first known one wins, so
// "Unity:GNOME:KDE" yields gnome. The compositor is a Wayland matter: KDE gives kwin under
// "wayland" but none under "xcb" or "offscreen".
TEST(DesktopSession, WindowSystemDesktopAndCompositorComeFromQtAndTheDesktopList) {
  const struct {
    const char* platform;
    std::optional<std::string> desktop;
    DesktopSession expected;
  } cases[] = {
      {"xcb", "KDE", {WindowSystem::x11, Desktop::kde, Compositor::none}},
      {"wayland", "KDE", {WindowSystem::wayland, Desktop::kde, Compositor::kwin}},
      {"wayland", "ubuntu:GNOME", {WindowSystem::wayland, Desktop::gnome, Compositor::mutter}},
      {"wayland-egl", "gnome", {WindowSystem::wayland, Desktop::gnome, Compositor::mutter}},
      {"wayland", "X-Cinnamon", {WindowSystem::wayland, Desktop::other, Compositor::other}},
      {"wayland", std::nullopt, {WindowSystem::wayland, Desktop::other, Compositor::other}},
      {"xcb", "XFCE", {WindowSystem::x11, Desktop::xfce, Compositor::none}},
      {"xcb", "Unity:GNOME:KDE", {WindowSystem::x11, Desktop::gnome, Compositor::none}},
      {"offscreen", "KDE", {WindowSystem::other, Desktop::kde, Compositor::none}},
      {"xcb", "", {WindowSystem::x11, Desktop::other, Compositor::none}},
      {"xcb", ":::", {WindowSystem::x11, Desktop::other, Compositor::none}},
  };
  for (const auto& c : cases) {
    // The streamed text names the failing pair, and "(unset)" tells a missing desktop value from
    // an empty one.
    EXPECT_EQ(desktopSession(c.platform, c.desktop), c.expected)
        << c.platform << " " << c.desktop.value_or("(unset)");
  }
}

}  // namespace
}  // namespace tavrin
