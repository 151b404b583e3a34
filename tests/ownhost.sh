#!/usr/bin/env bash
# Runs "$@" as on a machine of one kind. Call it in fresh network, mount and
# host-name namespaces (`unshare -n -m -u`, inside the private test network):
# it names the machine PC01, gives it a hosts file of its own and the
# interfaces of CASE. Documentation address ranges only.
#
#   debian     hosts file as Debian's installer writes it (127.0.1.1 pc01);
#              lan0 192.0.2.23/24 carries the default route; behind it
#              192.0.2.1 and 192.0.2.9 answer
#   several    lan0 192.0.2.23/24 with the preferred default route (metric
#              100), created first; br0 203.0.113.1/24 up, no default route;
#              wl0 198.51.100.7/24 with a second default route (metric 600);
#              down0 198.51.100.99/24, down
#   loopback   hosts file 127.0.1.1 PC01; no interface but lo
#   hostsfile  hosts file maps PC01 to 192.0.2.23; lan0 as in debian
#   nodns      hosts file without PC01, and a name server (192.0.2.53) that
#              never answers; lan0 as in debian
#
#   ownhost.sh CASE CMD...
set -euo pipefail
# hostname, sysctl and friends may live in /usr/sbin, off an ordinary user's PATH.
PATH=$PATH:/usr/sbin:/sbin
# shellcheck source=tests/netns.sh
. "$(dirname "$0")/netns.sh"
case=$1
shift

mount --make-rprivate /
work=$(mktemp -d)
hosts=$work/hosts
trap 'rm -rf "$work"' EXIT
hostname PC01
ip link set lo up

# lan0: a veth whose other end is in a namespace of its own, which answers
# on 192.0.2.1 and 192.0.2.9 (the default gateway and one more host).
lan() {
    new_host_namespace peer
    trap 'kill $peer 2>/dev/null || true; rm -rf "$work"' EXIT
    ip link add lan0 type veth peer name lan1 netns "/proc/$peer/ns/net"
    ip addr add 192.0.2.23/24 dev lan0
    ip link set lan0 up
    nsenter -t "$peer" -n sh -ec '
        ip link set lo up
        ip addr add 192.0.2.1/24 dev lan1
        ip addr add 192.0.2.9/24 dev lan1
        ip link set lan1 up'
    ip route add default via 192.0.2.1 dev lan0 metric 100
    wait_link_up lan0
}

# An interface with an address and nothing behind it: one end of a veth
# pair whose other end stays here, up and without an address. (No TUN
# device: an ordinary user's /dev/net/tun may be root's alone.)
iface() { # NAME ADDRESS up|down
    ip link add "$1" type veth peer name "$1p"
    ip addr add "$2" dev "$1"
    ip link set "$1p" up
    [ "$3" = up ] && ip link set "$1" up
    return 0
}

case "$case" in
debian)
    printf '127.0.0.1\tlocalhost\n127.0.1.1\tpc01\n' >"$hosts"
    lan
    ;;
several)
    printf '127.0.0.1\tlocalhost\n127.0.1.1\tPC01\n' >"$hosts"
    iface lan0 192.0.2.23/24 up
    ip route add default dev lan0 metric 100
    iface br0 203.0.113.1/24 up
    iface wl0 198.51.100.7/24 up
    ip route add default dev wl0 metric 600
    iface down0 198.51.100.99/24 down
    ;;
loopback)
    printf '127.0.0.1\tlocalhost\n127.0.1.1\tPC01\n' >"$hosts"
    ;;
hostsfile)
    printf '127.0.0.1\tlocalhost\n192.0.2.23\tPC01\n' >"$hosts"
    lan
    ;;
nodns)
    printf '127.0.0.1\tlocalhost\n' >"$hosts"
    printf 'nameserver 192.0.2.53\n' >"$work/resolv.conf"
    mount --bind "$work/resolv.conf" /etc/resolv.conf
    lan
    ;;
*)
    echo "ownhost.sh: unknown case $case" >&2
    exit 2
    ;;
esac
mount --bind "$hosts" /etc/hosts

"$@"
