#!/usr/bin/env bash
# Runs the command in a network namespace of its own with only loopback, which carries
# multicast too: what the command or its daemons send (LocalSend's multicast, KDE Connect's
# broadcasts) never leaves the machine. Its own folder of X sockets too, since X servers of
# other namespaces do not see this one's display numbers, and its own compiled keymaps. Skips (77) where the machine cannot
# make a namespace.
#   in_own_network.sh COMMAND...
set -euo pipefail
if [ -z "${TAVRIN_IN_NETNS:-}" ]; then
  # As root a namespace of the machine's; else one inside a user namespace, where allowed.
  as=()
  [ "$(id -u)" = 0 ] || as=(-r)
  unshare "${as[@]}" -n -m true 2>/dev/null || {
    echo "in_own_network.sh: skipped: this machine cannot make a network namespace"
    exit 77
  }
  TAVRIN_IN_NETNS=1 exec unshare "${as[@]}" -n -m bash "$0" "$@"
fi
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
# Every namespace's first X server is display :0, and compiles its keymap to server-0.xkm
# there: servers of tests started together raced for that one file.
[ -d /var/lib/xkb ] && mount -t tmpfs tmpfs /var/lib/xkb
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
exec "$@"
