#!/usr/bin/env bash
# Runs the command in a network namespace of its own with only loopback, which carries
# multicast too: what the command sends never leaves the machine. Skips (77) where the machine
# cannot make a namespace.
#   in_own_network.sh COMMAND...
set -euo pipefail
if [ -z "${TAVRIN_IN_NETNS:-}" ]; then
  unshare -n true 2>/dev/null || { echo "in_own_network.sh: skipped: no network namespace"; exit 77; }
  TAVRIN_IN_NETNS=1 exec unshare -n bash "$0" "$@"
fi
ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
exec "$@"
