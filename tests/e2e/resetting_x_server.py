#!/usr/bin/python3
"""An X display that resets as Xvfb does: when its last client leaves, the server starts
over, and the connections made meanwhile (here the next RESETS, default 3, since a loaded
machine's server takes that long) are closed unanswered. Only a client that sent its
connection setup counts (a connection that only looks whether the socket listens does not).
Every other connection is passed through to a real server. It starts as just reset, or with
--fresh as a server that has had no client yet.
    resetting_x_server.py [--fresh] NUMBER REAL-NUMBER [RESETS]
listens on /tmp/.X11-unix/XNUMBER (a folder of the test's own namespace) and serves
REAL-NUMBER's server; prints "ready" once it listens, and "closed N" for each closed
connection.

Whether the last client has left is decided when a connection arrives, from the clients'
sockets themselves (an end of stream stays readable), as the server's own single loop sees
it: a client that closed before another connected has left, however late a thread of this
program notices."""
import os
import socket
import sys
import threading

arguments = sys.argv[1:]
fresh = arguments[0] == "--fresh"
if fresh:
    arguments.pop(0)
number, real = arguments[0], arguments[1]
resets = int(arguments[2]) if len(arguments) > 2 else 3
path = f"/tmp/.X11-unix/X{number}"
target = f"/tmp/.X11-unix/X{real}"


class Client:
    def __init__(self, connection):
        self.connection = connection
        self.set_up = False  # it sent its connection setup
        self.gone = False

    def has_left(self):
        if self.gone:
            return True
        try:
            return self.connection.recv(1, socket.MSG_PEEK | socket.MSG_DONTWAIT) == b""
        except BlockingIOError:
            return False
        except OSError:
            return True


def pipe(source, sink, client=None):
    try:
        # File descriptors go along (Qt's shared-memory images pass theirs).
        while True:
            data, fds, _, _ = socket.recv_fds(source, 65536, 16)
            if not data:
                break
            if client:
                client.set_up = True
            if fds:
                sent = socket.send_fds(sink, [data], fds)
                for fd in fds:
                    os.close(fd)
                data = data[sent:]
            if data:
                sink.sendall(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(client):
    server = socket.socket(socket.AF_UNIX)
    server.connect(target)
    there = threading.Thread(target=pipe, args=(client.connection, server, client))
    back = threading.Thread(target=pipe, args=(server, client.connection))
    there.start()
    back.start()
    there.join()
    back.join()
    client.gone = True
    client.connection.close()
    server.close()


if os.path.exists(path):
    os.unlink(path)
listener = socket.socket(socket.AF_UNIX)
listener.bind(path)
listener.listen(16)
print("ready", flush=True)
clients = []
had_clients = False
resets_left = 0 if fresh else resets
closed = 0
while True:
    connection, _ = listener.accept()
    had_clients = had_clients or any(c.set_up for c in clients)
    clients = [c for c in clients if not c.has_left()]
    if had_clients and not any(c.set_up for c in clients):  # the last one left: it resets
        had_clients = False
        resets_left = resets
    if resets_left > 0:
        resets_left -= 1
        connection.close()
        closed += 1
        print(f"closed {closed}", flush=True)
        continue
    client = Client(connection)
    clients.append(client)
    threading.Thread(target=serve, args=(client,), daemon=True).start()
