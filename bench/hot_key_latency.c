// From the hot key to the overlay that confirms the switch, on an X server: presses
// Ctrl+Super+A through XTest and waits for the overlay's window ("Tavrin mode") to be mapped,
// then for it to go, ROUNDS times; odd presses switch one way, even ones back.
//   hot_key_latency ROUNDS   prints each press's milliseconds, then the median of each way
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int is_overlay(Display* display, Window window) {
  char* name = NULL;
  int yes = XFetchName(display, window, &name) && name && strcmp(name, "Tavrin mode") == 0;
  if (name) XFree(name);
  return yes;
}

// Waits for the next map (want_map) or unmap of the overlay; 0 when it came in time.
static int wait_for(Display* display, int want_map, double deadline_ms) {
  while (now_ms() < deadline_ms) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (want_map && event.type == MapNotify && is_overlay(display, event.xmap.window)) return 0;
      if (!want_map && event.type == UnmapNotify && is_overlay(display, event.xunmap.window))
        return 0;
    }
    struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, 10);
  }
  return 1;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 20;
  Display* display = XOpenDisplay(NULL);
  if (!display || rounds < 2) {
    fprintf(stderr, "hot_key_latency: no display, or fewer than 2 rounds\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  const KeyCode keys[] = {XKeysymToKeycode(display, XK_Control_L),
                          XKeysymToKeycode(display, XK_Super_L), XKeysymToKeycode(display, XK_a)};
  double* ways[2] = {calloc(rounds, sizeof(double)), calloc(rounds, sizeof(double))};
  int counts[2] = {0, 0};
  for (int i = 0; i < rounds; ++i) {
    const double start = now_ms();
    for (int k = 0; k < 3; ++k) XTestFakeKeyEvent(display, keys[k], True, 0);
    for (int k = 2; k >= 0; --k) XTestFakeKeyEvent(display, keys[k], False, 0);
    XFlush(display);
    if (wait_for(display, 1, start + 5000)) {
      fprintf(stderr, "hot_key_latency: no overlay after press %d\n", i + 1);
      return 1;
    }
    const double took = now_ms() - start;
    printf("press %d: %.1f ms\n", i + 1, took);
    ways[i % 2][counts[i % 2]++] = took;
    if (wait_for(display, 0, now_ms() + 10000)) {
      fprintf(stderr, "hot_key_latency: the overlay stayed after press %d\n", i + 1);
      return 1;
    }
  }
  for (int w = 0; w < 2; ++w) {
    qsort(ways[w], counts[w], sizeof(double), by_value);
    printf("%s presses: median %.1f ms, slowest %.1f ms\n", w == 0 ? "odd" : "even",
           ways[w][counts[w] / 2], ways[w][counts[w] - 1]);
  }
  return 0;
}
