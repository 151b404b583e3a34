#!/usr/bin/env bash
# Builds a home network and a stranger's network that use the same
# addresses, one switch away from this namespace (the machine under test),
# then runs "$@". Run it in a fresh network namespace (inside
# tests/labnet.sh, whose names it keeps):
#
#   home0 (here)             198.18.9.100/24, card 02:00:00:00:cc:01; the
#                            default route via 198.18.9.1 (metric 600)
#   the switch               a bridge in a namespace of its own; home0's
#                            port stays plugged in (its carrier never drops)
#                            while its uplink moves between the two networks
#   router A (home)          198.18.9.1, card 02:00:00:00:aa:01; 198.18.9.50
#                            answers there too
#   router B (a stranger's)  198.18.9.1, card 02:00:00:00:bb:01; 198.18.9.77
#                            answers there too; every IPv4 packet and every
#                            ARP request that reaches it is counted
#                            (nftables, table `sodrel_stranger`: the counters arp_requests, ipv4, echo_gateway and echo_other)
#   198.18.10.0/24           routed through either router, where nothing
#                            answers (a blackhole route)
#
# The uplink starts at A. For the tests (their pids in the environment):
# SODREL_HOMENET_SWITCH, SODREL_HOMENET_A, SODREL_HOMENET_B; in the switch,
# the ports `upa` and `upb` lead to A and B (a port out of the bridge
# carries nothing).
#
#   homenet.sh CMD...
set -euo pipefail
PATH=$PATH:/usr/sbin:/sbin
# shellcheck source=tests/netns.sh
. "$(dirname "$0")/netns.sh"

new_host_namespace switch
new_host_namespace home
new_host_namespace stranger
trap 'kill $switch $home $stranger 2>/dev/null || true' EXIT

# IPv4 alone: no neighbour discovery or router solicitation in the counts.
no_ipv6() { sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 2>/dev/null || true; }
no_ipv6
for pid in $switch $home $stranger; do nsenter -t "$pid" -n bash -c "$(declare -f no_ipv6); no_ipv6"; done

nsenter -t "$switch" -n sh -ec '
    ip link set lo up
    ip link add sw0 type bridge
    ip link set sw0 up'
ip link add home0 type veth peer name port0 netns "/proc/$switch/ns/net"
ip link set home0 address 02:00:00:00:cc:01
# router PID CARD ANOTHER PORT: a router on the switch's port PORT.
router() {
    ip link add lan0 netns "/proc/$1/ns/net" type veth peer name "$4" netns "/proc/$switch/ns/net"
    nsenter -t "$1" -n sh -ec "
        ip link set lo up
        ip link set lan0 address $2
        ip addr add 198.18.9.1/24 dev lan0
        ip addr add $3/24 dev lan0
        ip link set lan0 up
        ip route add blackhole 198.18.10.0/24
        sysctl -qw net.ipv4.ip_forward=1"
}
router "$home" 02:00:00:00:aa:01 198.18.9.50 upa
router "$stranger" 02:00:00:00:bb:01 198.18.9.77 upb
nsenter -t "$switch" -n sh -ec '
    for port in port0 upa upb; do ip link set "$port" up; done
    ip link set port0 master sw0
    ip link set upa master sw0'
nsenter -t "$stranger" -n nft -f - <<'EOF'
table arp sodrel_stranger {
    counter arp_requests {}
    chain input { type filter hook input priority 0; arp operation request counter name arp_requests; }
}
table ip sodrel_stranger {
    counter echo_gateway {}
    counter echo_other {}
    counter ipv4 {}
    chain input {
        type filter hook input priority 0;
        counter name ipv4
        icmp type echo-request ip daddr 198.18.9.1 counter name echo_gateway
        icmp type echo-request ip daddr != 198.18.9.1 counter name echo_other
    }
}
EOF
ip addr add 198.18.9.100/24 dev home0
ip link set home0 up
ip route add default via 198.18.9.1 dev home0 metric 600
wait_link_up home0

export SODREL_HOMENET_SWITCH=$switch SODREL_HOMENET_A=$home SODREL_HOMENET_B=$stranger
rc=0
"$@" || rc=$?
exit $rc
