#!/usr/bin/env bash
# Builds the private test network inside the current network namespace (which
# must be a fresh one: `unshare -n` or `unshare -rn`), then runs "$@" in it.
#
#   lo                       up; 127.0.0.0/8 answers
#   lab0 <-veth-> lab1       link 169.254.77.1/30 <-> 169.254.77.2/30 (link-local)
#   192.0.2.0/24  "lab"      routed over the veth to the hosts namespace, which
#                            answers on 192.0.2.{1,2,3,17,64,100,150,250},
#                            forwards the rest of the segment into a silent
#                            sink device (TTL 1 gets "time exceeded"),
#                            rejects 192.0.2.192/27 with host unreachable and
#                            192.0.2.224/28 with "administratively prohibited"
#                            (those two through the kernel's route-error
#                            limiter: 5 at once, then 1 a second per sender)
#   203.0.113.0/24 "silent"  routed into a sink device here: nothing answers
#   198.51.100.0/24          left free for the tests' TUN responder
#
# Nothing here can reach beyond this namespace: there is no default route.
set -euo pipefail
# shellcheck source=tests/netns.sh
. "$(dirname "$0")/netns.sh"

if ip route show default 2>/dev/null | grep -q .; then
    echo "labnet.sh: this namespace has a default route; run me under 'unshare -n'" >&2
    exit 2
fi

ip link set lo up
sysctl -qw net.ipv4.ping_group_range="0 2147483647" 2>/dev/null ||
    sysctl -qw net.ipv4.ping_group_range="$(id -g) $(id -g)"

# The hosts namespace.
new_host_namespace hosts
trap 'kill $hosts 2>/dev/null || true' EXIT

ip link add lab0 type veth peer name lab1 netns "/proc/$hosts/ns/net"
ip addr add 169.254.77.1/30 dev lab0
ip link set lab0 up
ip route add 192.0.2.0/24 via 169.254.77.2 dev lab0
ip tuntap add dev silent0 mode tun  # no reader: a sink
ip link set silent0 up
ip route add 203.0.113.0/24 dev silent0

nsenter -t "$hosts" -n bash -euo pipefail -c '
    ip link set lo up
    ip addr add 169.254.77.2/30 dev lab1
    ip link set lab1 up
    for h in 1 2 3 17 64 100 150 250; do ip addr add 192.0.2.$h/32 dev lo; done
    ip tuntap add dev void0 mode tun
    ip link set void0 up
    ip route add 192.0.2.0/24 dev void0
    ip route add unreachable 192.0.2.192/27
    ip route add prohibit 192.0.2.224/28
    sysctl -qw net.ipv4.ip_forward=1
    sysctl -qw net.ipv4.icmp_ratelimit=0
    sysctl -qw net.ipv4.icmp_msgs_per_sec=1000000 2>/dev/null || true
    sysctl -qw net.ipv4.icmp_msgs_burst=1000000 2>/dev/null || true
'

# Up and answering before anything runs.
wait_link_up lab0 || true

# Marks what runs here for tests that cannot look at the namespace
# themselves (the Windows tests under Wine).
export SODREL_LABNET=1

"$@"
