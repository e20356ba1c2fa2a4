#!/usr/bin/env python3
"""Floods LocalSend's multicast group with announcements of made-up devices, evenly over a
while, as a hostile or broken network may: each a new fingerprint and name.

  announcement_flood.py COUNT SECONDS [PORT]

Prints "flooding" when it begins. Only for a network namespace of the test's own."""
import json
import socket
import sys
import time

count, seconds = int(sys.argv[1]), float(sys.argv[2])
port = int(sys.argv[3]) if len(sys.argv) > 3 else 53317
out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
out.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
print("flooding", flush=True)
start = time.monotonic()
for i in range(count):
    announcement = {
        "alias": f"Junk {i}", "version": "2.1", "deviceModel": "x", "deviceType": "mobile",
        "fingerprint": f"{i:064x}", "port": 53317, "protocol": "https", "download": False,
        "announce": i % 2 == 0,
    }
    out.sendto(json.dumps(announcement).encode(), ("224.0.0.167", port))
    delay = start + seconds * (i + 1) / count - time.monotonic()
    if delay > 0:
        time.sleep(delay)
