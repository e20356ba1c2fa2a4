// The mode overlay as a layer-shell surface (zwlr_layer_shell_v1, offered by KWin and the
// wlroots compositors): above every window at the bottom of the usable area, centred, and
// never taking a click or a key. Debian's Qt 6 has no layer-shell support and no private
// Wayland headers, so this speaks the protocol over a Wayland connection of its own and draws
// with QPainter into shared memory.
#pragma once

#include <QImage>
#include <memory>

#include "platform/platform.h"

struct wl_display;
struct wl_registry;
struct wl_compositor;
struct wl_shm;
struct zwlr_layer_shell_v1;
class QSocketNotifier;

namespace tavrin {

class LayerShell {
 public:
  // Null when the session is not Wayland or its compositor has no layer shell.
  static std::unique_ptr<LayerShell> connect();
  ~LayerShell();

  // A surface of `picture`'s size in points (its device pixel ratio is the screen's scale),
  // `bottomMargin` points above the bottom of the usable area.
  std::unique_ptr<OverlayWindow> makeWindow(QImage picture, int bottomMargin);

  // For the registry's listener.
  void announced(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);

 private:
  LayerShell() = default;
  void dispatch();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  zwlr_layer_shell_v1* shell_ = nullptr;
  std::unique_ptr<QSocketNotifier> notifier_;

  friend class LayerSurfaceWindow;
};

}  // namespace tavrin
