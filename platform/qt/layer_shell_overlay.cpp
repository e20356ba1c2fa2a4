/*
 * Shows a picture as a Wayland overlay over a separate connection to the compositor, served by
 * Qt's event loop through a socket notifier. LayerShell owns the connection and the globals it
 * binds; each LayerSurfaceWindow borrows them for its surface, so the shell must outlive its
 * windows. Showing takes two steps: show() commits a surface without a buffer, and the
 * compositor's configure, arriving through dispatch(), makes the window draw and attach its
 * pixels. Requests are only queued by libwayland, hence the flush after each batch.
 */
#include "platform/qt/layer_shell_overlay.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cstring>

// The protocol names an argument `namespace`, a C++ keyword.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace

#include "platform/qt/current_session.h"

namespace tavrin {
namespace {

// The highest version to bind: an offer of 4 is bound as 3, an offer of 1 as 1, because binding
// above the offer is a protocol error.
constexpr uint32_t kLayerShellVersion = 3;

void announce(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
  static_cast<LayerShell*>(data)->announced(registry, name, interface, version);
}
// Removal of a global is ignored, but the entry must exist: libwayland aborts on an event whose
// listener is null.
void withdraw(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {announce, withdraw};

}  // namespace

// One overlay on screen: a surface with the layer-shell role and one shared-memory buffer.
class LayerSurfaceWindow : public OverlayWindow {
 public:
  LayerSurfaceWindow(LayerShell& shell, QImage picture, int bottomMargin)
      : shell_(shell), picture_(std::move(picture)), bottomMargin_(bottomMargin) {}
  ~LayerSurfaceWindow() override { hide(); }

  void show() override {
    if (surface_) return;
    surface_ = wl_compositor_create_surface(shell_.compositor_);
    // Clicks and keys go to the window beneath: an empty input region, no keyboard.
    wl_region* nothing = wl_compositor_create_region(shell_.compositor_);
    wl_surface_set_input_region(surface_, nothing);
    wl_region_destroy(nothing);
    layer_ = zwlr_layer_shell_v1_get_layer_surface(
        shell_.shell_, surface_, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tavrin-mode");
    // Static because libwayland keeps the pointer and does not copy the struct.
    static const zwlr_layer_surface_v1_listener listener = {configured, closed};
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    // In points; the picture has devicePixelRatio pixels for each.
    const QSize points = picture_.deviceIndependentSize().toSize();
    // A picture of 600 by 120 pixels with ratio 2 asks for 300 by 60 points, and its buffer scale
    // is 2.
    zwlr_layer_surface_v1_set_size(layer_, points.width(), points.height());
    wl_surface_set_buffer_scale(surface_, static_cast<int32_t>(picture_.devicePixelRatio()));
    // Anchored to the bottom edge alone: centred, and with exclusive zone 0 kept clear of
    // panels that reserve space.
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM);
    zwlr_layer_surface_v1_set_margin(layer_, 0, 0, bottomMargin_, 0);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, 0);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, 0);
    wl_surface_commit(surface_);  // the compositor answers with a configure
    wl_display_flush(shell_.display_);
  }

  // Runs from the owner, from closed() and from the destructor; the null checks and resets make
  // repeats harmless and let show() start afresh. The layer role goes before the surface that
  // carries it.
  void hide() override {
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    if (buffer_) wl_buffer_destroy(buffer_);
    if (pixels_) munmap(pixels_, bytes_);
    layer_ = nullptr;
    surface_ = nullptr;
    buffer_ = nullptr;
    pixels_ = nullptr;
    wl_display_flush(shell_.display_);
  }

 private:
  // May come more than once: the first call makes the buffer, later ones attach the same one
  // again. The acknowledgement must precede the commit that answers it. If no buffer can be made,
  // the surface stays unmapped.
  static void configured(void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t,
                         uint32_t) {
    auto* self = static_cast<LayerSurfaceWindow*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    if (!self->buffer_ && !self->makeBuffer()) return;
    wl_surface_attach(self->surface_, self->buffer_, 0, 0);
    wl_surface_damage_buffer(self->surface_, 0, 0, self->picture_.width(), self->picture_.height());
    wl_surface_commit(self->surface_);
    wl_display_flush(self->shell_.display_);
  }
  static void closed(void* data, zwlr_layer_surface_v1*) {
    static_cast<LayerSurfaceWindow*>(data)->hide();
  }

  bool makeBuffer() {
    const int width = picture_.width(), height = picture_.height();
    const int stride = width * 4;
    // Widened before multiplying, so the product is not computed in int. 600 by 120 pixels give a
    // stride of 2400 and 288000 bytes.
    bytes_ = static_cast<size_t>(stride) * height;
    const int fd = memfd_create("tavrin-mode", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (ftruncate(fd, static_cast<off_t>(bytes_)) != 0) {
      close(fd);
      return false;
    }
    // Held in a local first: MAP_FAILED is not null, and hide() would take it in pixels_ for a
    // mapping to undo.
    void* pixels = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
      close(fd);
      return false;
    }
    pixels_ = pixels;
    // Wayland's ARGB8888 is Qt's premultiplied ARGB32 on a little-endian machine.
    const QImage source = picture_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
      std::memcpy(static_cast<char*>(pixels_) + static_cast<size_t>(y) * stride,
                  source.constScanLine(y), stride);
    }
    wl_shm_pool* pool = wl_shm_create_pool(shell_.shm_, fd, static_cast<int32_t>(bytes_));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive on the compositor's side, and libwayland duplicated
    // the descriptor when it queued the request, so both can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    return true;
  }

  LayerShell& shell_;
  QImage picture_;
  int bottomMargin_;
  wl_surface* surface_ = nullptr;
  zwlr_layer_surface_v1* layer_ = nullptr;
  wl_buffer* buffer_ = nullptr;
  void* pixels_ = nullptr;
  size_t bytes_ = 0;
};

// One roundtrip suffices, since the compositor announces its globals before it answers the sync.
// On an early return the destructor releases whatever was already made.
std::unique_ptr<LayerShell> LayerShell::connect() {
  if (!currentSession().onWayland()) return nullptr;
  std::unique_ptr<LayerShell> shell(new LayerShell);
  shell->display_ = wl_display_connect(nullptr);
  if (!shell->display_) return nullptr;
  shell->registry_ = wl_display_get_registry(shell->display_);
  wl_registry_add_listener(shell->registry_, &kRegistryListener, shell.get());
  wl_display_roundtrip(shell->display_);
  if (!shell->compositor_ || !shell->shm_ || !shell->shell_) return nullptr;
  shell->notifier_ =
      std::make_unique<QSocketNotifier>(wl_display_get_fd(shell->display_), QSocketNotifier::Read);
  QObject::connect(shell->notifier_.get(), &QSocketNotifier::activated,
                   [raw = shell.get()] { raw->dispatch(); });
  return shell;
}

LayerShell::~LayerShell() {
  // The notifier goes first, while its descriptor is still open; the display goes last, because
  // the other objects belong to it.
  notifier_.reset();
  if (shell_) zwlr_layer_shell_v1_destroy(shell_);
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  if (display_) wl_display_disconnect(display_);
}

void LayerShell::announced(wl_registry* registry, uint32_t name, const char* interface,
                           uint32_t version) {
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    compositor_ = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, 4u)));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    shell_ = static_cast<zwlr_layer_shell_v1*>(wl_registry_bind(
        registry, name, &zwlr_layer_shell_v1_interface, std::min(version, kLayerShellVersion)));
  }
}

// Reading may be prepared only when the queue is empty, so events already queued are dispatched
// first. The last call runs the listeners, such as configured() and closed(), for what was just
// read.
void LayerShell::dispatch() {
  // The socket is readable: read what is there without waiting, then run the listeners.
  while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
  wl_display_flush(display_);
  if (wl_display_read_events(display_) < 0) {
    // A broken connection stays readable, so the notifier would otherwise fire again and again.
    notifier_->setEnabled(false);  // the compositor went away; Qt's own connection says so
    return;
  }
  wl_display_dispatch_pending(display_);
}

std::unique_ptr<OverlayWindow> LayerShell::makeWindow(QImage picture, int bottomMargin) {
  return std::make_unique<LayerSurfaceWindow>(*this, std::move(picture), bottomMargin);
}

}  // namespace tavrin
