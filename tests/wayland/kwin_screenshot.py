#!/usr/bin/python3
"""Saves a picture of the whole KWin workspace as PNG, through org.kde.KWin.ScreenShot2.

  kwin_screenshot.py OUT.png      (KWin needs KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1)
"""
import os
import subprocess
import sys
import threading

import dbus


def main():
    out = sys.argv[1]
    read_end, write_end = os.pipe()
    chunks = []

    def drain():
        with os.fdopen(read_end, "rb") as pipe:
            while True:
                chunk = pipe.read(1 << 20)
                if not chunk:
                    return
                chunks.append(chunk)

    reader = threading.Thread(target=drain)
    reader.start()
    shots = dbus.Interface(
        dbus.SessionBus().get_object("org.kde.KWin.ScreenShot2", "/org/kde/KWin/ScreenShot2"),
        "org.kde.KWin.ScreenShot2",
    )
    results = shots.CaptureWorkspace({"native-resolution": True}, dbus.types.UnixFd(write_end))
    os.close(write_end)
    reader.join()
    width, height, stride = int(results["width"]), int(results["height"]), int(results["stride"])
    data = b"".join(chunks)
    # QImage's 32-bit formats are B, G, R, A in memory on a little-endian machine.
    rows = b"".join(data[y * stride : y * stride + width * 4] for y in range(height))
    subprocess.run(
        ["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-", "-alpha", "off", out],
        input=rows,
        check=True,
    )


if __name__ == "__main__":
    main()
