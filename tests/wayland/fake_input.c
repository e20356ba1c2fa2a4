// Presses keys and moves and clicks the pointer in a KWin session, through KWin's fake-input
// protocol, as a person at the keyboard and mouse would.
//   fake_input STEP...   with steps: keydown CODE, keyup CODE, move X Y, press BUTTON,
//                        release BUTTON, sleep MS   (Linux input codes: 29 Ctrl, 125 Super,
//                        30 A; 272 the left button)
// Needs KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 in the compositor's environment.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fake;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* iface,
                   uint32_t version) {
  (void)data;
  if (strcmp(iface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
  }
}
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener listener = {global, global_remove};

static void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

int main(int argc, char** argv) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "fake_input: no Wayland display\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, NULL);
  wl_display_roundtrip(display);
  if (!fake) {
    fprintf(stderr, "fake_input: the compositor offers no fake input (version 4)\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake, "tavrin tests", "end-to-end tests");
  for (int i = 1; i < argc; ++i) {
    const char* step = argv[i];
    if (strcmp(step, "keydown") == 0 && i + 1 < argc) {
      org_kde_kwin_fake_input_keyboard_key(fake, atoi(argv[++i]), 1);
    } else if (strcmp(step, "keyup") == 0 && i + 1 < argc) {
      org_kde_kwin_fake_input_keyboard_key(fake, atoi(argv[++i]), 0);
    } else if (strcmp(step, "move") == 0 && i + 2 < argc) {
      const double x = atof(argv[i + 1]), y = atof(argv[i + 2]);
      i += 2;
      org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_double(x),
                                                      wl_fixed_from_double(y));
    } else if (strcmp(step, "press") == 0 && i + 1 < argc) {
      org_kde_kwin_fake_input_button(fake, atoi(argv[++i]), 1);
    } else if (strcmp(step, "release") == 0 && i + 1 < argc) {
      org_kde_kwin_fake_input_button(fake, atoi(argv[++i]), 0);
    } else if (strcmp(step, "sleep") == 0 && i + 1 < argc) {
      wl_display_flush(display);
      pause_ms(atol(argv[++i]));
    } else {
      fprintf(stderr, "fake_input: unknown step %s\n", step);
      return 2;
    }
    wl_display_roundtrip(display);
  }
  org_kde_kwin_fake_input_destroy(fake);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
