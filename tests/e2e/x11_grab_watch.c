// Waits until some client asks the X server to grab Ctrl+Super on a key, and says whether that
// key is where the letter A is in the keyboard layout in use then. A test starts it, changes the
// layout, and knows afterwards that the hot key has moved (or that it did not), without pressing
// a key that could get lost while the program is still moving its grab.
//   x11_grab_watch SECONDS   prints "ready" once watching, then the grabbed key's code;
//                            exit 0: the key of A, 2: another key, 1: no grab in time
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int grabbed_key = 0;

static void on_record(XPointer unused, XRecordInterceptData* data) {
  (void)unused;
  if (data->category == XRecordStartOfData) {
    printf("ready\n");
    fflush(stdout);
  } else if (data->category == XRecordFromClient && grabbed_key == 0) {
    const xGrabKeyReq* request = (const xGrabKeyReq*)data->data;
    // Only the press without lock keys: the one a test sends.
    if (request->reqType == X_GrabKey && request->modifiers == (ControlMask | Mod4Mask))
      grabbed_key = request->key;
  }
  XRecordFreeData(data);
}

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? atoi(argv[1]) : 10;
  Display* control = XOpenDisplay(NULL);
  Display* records = XOpenDisplay(NULL);
  if (!control || !records) return 1;
  XRecordRange* range = XRecordAllocRange();
  range->core_requests.first = X_GrabKey;
  range->core_requests.last = X_GrabKey;
  XRecordClientSpec clients = XRecordAllClients;
  const XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
  XSync(control, False);
  if (!context || !XRecordEnableContextAsync(records, context, on_record, NULL)) return 1;

  const time_t deadline = time(NULL) + seconds;
  struct pollfd fd = {ConnectionNumber(records), POLLIN, 0};
  while (grabbed_key == 0 && time(NULL) < deadline) {
    XRecordProcessReplies(records);
    if (grabbed_key == 0) poll(&fd, 1, 100);
  }
  int result = 1;
  if (grabbed_key != 0) {
    printf("%d\n", grabbed_key);
    // A new connection reads the keyboard mapping as it is now.
    Display* now = XOpenDisplay(NULL);
    result = now && XKeysymToKeycode(now, XK_a) == grabbed_key ? 0 : 2;
    if (now) XCloseDisplay(now);
  }
  XRecordDisableContext(control, context);
  XSync(control, False);  // the enabled connection waits for this before it can close
  XRecordFreeContext(control, context);
  XFree(range);
  XCloseDisplay(records);
  XCloseDisplay(control);
  return result;
}
