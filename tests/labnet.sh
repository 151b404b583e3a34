#!/usr/bin/env bash
# Builds the private test network inside the current network namespace (which
# must be a fresh one: `unshare -n` or `unshare -rn`), then runs "$@" in it.
#
#   lo                       up; 127.0.0.0/8 answers
#   lab0 <-veth-> lab1       link 169.254.77.1/30 <-> 169.254.77.2/30 (link-local)
#   192.0.2.0/24  "lab"      routed over the veth to the hosts namespace, which
#                            answers on 192.0.2.{1,2,3,17,64,100,150,250},
#                            forwards the rest of the segment into the sink
#                            (TTL 1 gets "time exceeded"),
#                            rejects 192.0.2.192/27 with host unreachable and
#                            192.0.2.224/28 with "administratively prohibited"
#                            (those two through the kernel's route-error
#                            limiter: 5 at once, then 1 a second per sender)
#   203.0.113.0/24 "silent"  routed into the sink: nothing answers
#   198.18.7.0/24 "link"     a directly connected segment: the bridge link0
#                            here holds 198.18.7.254/24, and two hosts of
#                            their own sit on it behind veth pairs:
#                            198.18.7.10 (00:00:5e:00:53:10) answers echo;
#                            198.18.7.20 (00:00:5e:00:53:20) answers ARP but
#                            ignores echo (net.ipv4.icmp_echo_ignore_all=1);
#                            a third, spare (00:00:5e:00:53:40), is plugged
#                            in with no address; no one else is there
#   198.51.100.0/24          left free for the tests' TUN responder
#
# Hosts of the lab segment come and go at a test's word: labhosts.py
# listens on 127.0.0.1:7199 (SODREL_LABHOSTS_PORT) and switches
# 192.0.2.1-191 on and off in the hosts namespace, and moves the link
# segment's three hosts to other addresses, or off it. A test that does so runs
# in a test network of its own, so no other test sees them change.
#
# The sink is a namespace of its own behind veth pairs (from here and from
# the hosts namespace) that forwards everything to a blackhole route: it
# swallows packets without a word, and needs no TUN device, so the network
# can be built by an ordinary user in `unshare -rn` where /dev/net/tun is
# root's alone.
#
# Names: "$@" runs in a mount namespace of its own whose hosts file knows
# localhost and the machine's own name only, whose one name server is
# 127.0.0.1 (where nothing listens: every query is refused at once), and
# whose name service asks nothing else (no multicast DNS, no resolver
# daemon reached through a socket outside this namespace).
#
# Nothing here can reach beyond this namespace: there is no default route.
set -euo pipefail
# sysctl and friends live in /usr/sbin, which is not on an ordinary user's PATH.
PATH=$PATH:/usr/sbin:/sbin
# shellcheck source=tests/netns.sh
. "$(dirname "$0")/netns.sh"

if ip route show default 2>/dev/null | grep -q .; then
    echo "labnet.sh: this namespace has a default route; run me under 'unshare -n'" >&2
    exit 2
fi

ip link set lo up
sysctl -qw net.ipv4.ping_group_range="0 2147483647" 2>/dev/null ||
    sysctl -qw net.ipv4.ping_group_range="$(id -g) $(id -g)"

# The hosts namespace, and the sink.
new_host_namespace hosts
new_host_namespace sink
new_host_namespace loud
new_host_namespace quiet
new_host_namespace spare
names=$(mktemp -d)
trap 'kill $hosts $sink $loud $quiet $spare 2>/dev/null || true; rm -rf "$names"' EXIT

nsenter -t "$sink" -n sh -ec '
    ip link set lo up
    sysctl -qw net.ipv4.ip_forward=1
    ip route add blackhole default'

ip link add lab0 type veth peer name lab1 netns "/proc/$hosts/ns/net"
ip addr add 169.254.77.1/30 dev lab0
ip link set lab0 up
ip route add 192.0.2.0/24 via 169.254.77.2 dev lab0
ip link add silent0 type veth peer name sink0 netns "/proc/$sink/ns/net"
ip addr add 169.254.78.1/30 dev silent0
ip link set silent0 up
nsenter -t "$sink" -n sh -ec '
    ip addr add 169.254.78.2/30 dev sink0
    ip link set sink0 up'
ip route add 203.0.113.0/24 via 169.254.78.2 dev silent0
ip link add void0 type veth peer name sink1 netns "/proc/$sink/ns/net"
ip link set void0 netns "/proc/$hosts/ns/net"
nsenter -t "$sink" -n sh -ec '
    ip addr add 169.254.78.6/30 dev sink1
    ip link set sink1 up'

nsenter -t "$hosts" -n bash -euo pipefail -c '
    ip link set lo up
    ip addr add 169.254.77.2/30 dev lab1
    ip link set lab1 up
    for h in 1 2 3 17 64 100 150 250; do ip addr add 192.0.2.$h/32 dev lo; done
    ip addr add 169.254.78.5/30 dev void0
    ip link set void0 up
    ip route add 192.0.2.0/24 via 169.254.78.6 dev void0
    ip route add unreachable 192.0.2.192/27
    ip route add prohibit 192.0.2.224/28
    sysctl -qw net.ipv4.ip_forward=1
    sysctl -qw net.ipv4.icmp_ratelimit=0
    sysctl -qw net.ipv4.icmp_msgs_per_sec=1000000 2>/dev/null || true
    sysctl -qw net.ipv4.icmp_msgs_burst=1000000 2>/dev/null || true
'

# The link segment: a bridge, and a port to each of its two hosts.
ip link add link0 type bridge
ip addr add 198.18.7.254/24 dev link0
ip link set link0 up
link_host "$loud" link10 198.18.7.10 00:00:5e:00:53:10 0
link_host "$quiet" link20 198.18.7.20 00:00:5e:00:53:20 1
link_host "$spare" link40 198.18.7.40 00:00:5e:00:53:40 0
nsenter -t "$spare" -n ip addr flush dev eth0

# Up and answering before anything runs.
wait_link_up lab0 || true
wait_link_up silent0 || true
wait_link_up link10 || true
wait_link_up link20 || true

# The lab's switch of hosts, up before anything runs.
export SODREL_LABHOSTS_PORT=7199
"$(dirname "$0")/labhosts.py" "$hosts" "$SODREL_LABHOSTS_PORT" loud="$loud" quiet="$quiet" spare="$spare" &
labhosts=$!
trap 'kill $hosts $sink $loud $quiet $spare $labhosts 2>/dev/null || true; rm -rf "$names"' EXIT
for _ in $(seq 100); do
    ss -Hlun "sport = :$SODREL_LABHOSTS_PORT" | grep -q . && break
    sleep 0.05
done

# Marks what runs here for tests that cannot look at the namespace
# themselves (the Windows tests under Wine).
export SODREL_LABNET=1
# The spare link host, for the scripts that listen on its link
# (servicehosts.sh).
export SODREL_LINK_SPARE_PID=$spare

printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$(hostname)" >"$names/hosts"
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"$names/resolv.conf"
sed -e 's/^hosts:.*/hosts: files dns/' /etc/nsswitch.conf >"$names/nsswitch.conf"
unshare -m -- sh -ec '
    mount --make-rprivate /
    for f in hosts resolv.conf nsswitch.conf; do mount --bind "$0/$f" "/etc/$f"; done
    exec "$@"' "$names" "$@"
