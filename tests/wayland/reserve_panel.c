// A bottom panel as a Wayland desktop has one: a layer-shell surface along the bottom edge
// that reserves its height (an exclusive zone), so that other surfaces keep above it.
//   reserve_panel HEIGHT       runs until killed; prints "ready" once the compositor placed it
#define _GNU_SOURCE  // memfd_create
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

// Filled in by global() during the first roundtrip and read by configure(), which gets NULL as its
// data pointer and so reaches them through file scope.
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct zwlr_layer_shell_v1* shell;
static struct wl_surface* surface;
// Sets the surface height, the reserved zone and the buffer height alike, so the three agree.
static int height;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* iface,
                   uint32_t version) {
  (void)data, (void)version;
  if (strcmp(iface, wl_compositor_interface.name) == 0)
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  else if (strcmp(iface, wl_shm_interface.name) == 0)
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(iface, zwlr_layer_shell_v1_interface.name) == 0)
    shell = wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1);
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

// Runs once the compositor has settled the width, which main() leaves open; the height it proposes
// is ignored in favour of the requested one.
static void configure(void* data, struct zwlr_layer_surface_v1* layer, uint32_t serial,
                      uint32_t width, uint32_t h) {
  (void)data, (void)h;
  // The layer-shell protocol wants the acknowledgement before the commit that answers this
  // configure.
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  // ARGB8888 takes four bytes a pixel: a width of 1920 and a height of 40 give a stride of 7680
  // and 307200 bytes.
  const int stride = (int)width * 4;
  const size_t bytes = (size_t)stride * height;
  const int fd = memfd_create("panel", 0);
  // A new memfd is empty, so it must be given its size before the mapping is written to.
  if (fd < 0 || ftruncate(fd, (off_t)bytes) != 0) exit(1);
  uint32_t* pixels = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  for (size_t i = 0; i < bytes / 4; ++i) pixels[i] = 0xff505050;  // opaque grey
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)bytes);
  struct wl_buffer* buffer =
      wl_shm_pool_create_buffer(pool, 0, (int)width, height, stride, WL_SHM_FORMAT_ARGB8888);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_commit(surface);
  printf("ready\n");
  fflush(stdout);
}
static void closed(void* data, struct zwlr_layer_surface_v1* layer) {
  (void)data, (void)layer;
  exit(0);
}
static const struct zwlr_layer_surface_v1_listener layer_listener = {configure, closed};

int main(int argc, char** argv) {
  height = argc > 1 ? atoi(argv[1]) : 40;
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) return 1;
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  // Blocks until the compositor has announced its globals, so a pointer still NULL afterwards
  // means that interface was not offered.
  wl_display_roundtrip(display);
  if (!compositor || !shm || !shell) {
    fprintf(stderr, "reserve_panel: no layer shell\n");
    return 1;
  }
  surface = wl_compositor_create_surface(compositor);
  struct zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
      shell, surface, NULL, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "panel");
  zwlr_layer_surface_v1_add_listener(layer, &layer_listener, NULL);
  zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                              ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                              ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // Width 0 lets the compositor choose; the protocol allows it only with both the left and right
  // anchors set.
  zwlr_layer_surface_v1_set_size(layer, 0, height);
  zwlr_layer_surface_v1_set_exclusive_zone(layer, height);
  // This first commit carries no buffer: it asks for the configure event, and attaching a buffer
  // earlier would be a protocol error.
  wl_surface_commit(surface);
  // Sends queued requests, waits for events and runs the callbacks, until the connection fails.
  while (wl_display_dispatch(display) >= 0) {
  }
  return 0;
}
