#!/usr/bin/env bash
# Runs "$@" beside hosts that name themselves the way a LAN's machines do,
# on the link segment of the private test network. Call it inside
# tests/labnet.sh, in a fresh mount namespace (`unshare -m`):
#
#   198.18.7.10  (labnet's) named loud.lab by a PTR record of the name
#                server below: its name comes from DNS
#   198.18.7.21  cam-21: Debian's avahi-daemon, answering multicast DNS
#   198.18.7.22  WINPC-22 of workgroup WORKGROUP: Samba's nmbd
#   198.18.7.26  财务-PC of workgroup 财务部: nmbd again, its names sent in
#                CP936 (GBK), as a Chinese Windows PC sends them
#   198.18.7.23  a hostile responder: to each question, first replies
#                that break every rule (loops, names past their limits,
#                counts larger than the packet, cut short), then a valid
#                one whose name is full of escapes and bad bytes
#   198.18.7.24  a responder that replies only with such junk
#   198.18.7.25  a host that reads every question and answers none
#
# Each host is a network namespace of its own on the bridge link0, and each
# daemon runs in a mount namespace of its own (its run-time files in a
# directory of its own). The name server is dnsmasq on 127.0.0.53 here,
# the only server /etc/resolv.conf names; /etc/hosts names no host of the
# segment. An nftables table `sodrel_count` counts what leaves here: each
# echo request and each name question, by address (and port).
# Everything ends with "$@".
#
#   lanhosts.sh [--counts linux|wine] CMD...
#
# --counts: CMD sweeps 198.18.7 once; afterwards exactly one echo request
# must have left for each address of the segment, and exactly the name
# questions below (the first, plus one retry where no answer came and the
# port was not refused), none to any other address. Under Wine a refused
# port may be asked twice: its Winsock mostly misses the refusal (ICMP port
# unreachable) that Windows' reports to a connected datagram socket, but
# not always (one CI run saw a refusal reported, the port asked once), so
# there either count is right.
set -euo pipefail
counts=
if [ "${1:-}" = --counts ]; then
    counts=$2
    shift 2
fi
PATH=$PATH:/usr/sbin:/sbin
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/netns.sh
. "$here/netns.sh"

start_link_hosts lanhosts.sh

# avahi-daemon as cam-21, on its one interface, IPv4 only, no D-Bus.
lan_host lan21 198.18.7.21 00:00:5e:00:53:21
h21=$host_pid
mkdir -p "$work/avahi"
cat >"$work/avahi/avahi-daemon.conf" <<'EOF'
[server]
host-name=cam-21
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=eth0
enable-dbus=no
[wide-area]
enable-wide-area=no
[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-aaaa-on-ipv4=no
EOF
# avahi-daemon insists that its run-time directory belongs to its own user:
# in a user namespace (an ordinary user's run) only this one uid exists, so
# its mount namespace names this uid as that user.
sed -E "s/^avahi:([^:]*):[0-9]+:[0-9]+:/avahi:\\1:$(id -u):$(id -g):/" /etc/passwd >"$work/avahi/passwd"
sed -E "s/^avahi:([^:]*):[0-9]+:/avahi:\\1:$(id -g):/" /etc/group >"$work/avahi/group"
in_host "$host_pid" "$work/avahi/log" sh -c 'mount --bind "$0/passwd" /etc/passwd && mount --bind "$0/group" /etc/group &&
    mkdir -p /run/avahi-daemon && exec avahi-daemon --no-drop-root --no-chroot --no-rlimits --no-proc-title \
    -f "$0/avahi-daemon.conf"' "$work/avahi"

# nmbd_host N NAME GROUP [SMB.CONF LINE...]: nmbd as NAME of GROUP on
# 198.18.7.N, on its one interface, its state in $work/samba-N; its pid in
# host_pid.
nmbd_host() {
    local n=$1 name=$2 group=$3
    shift 3
    lan_host "lan$n" "198.18.7.$n" "00:00:5e:00:53:$n"
    local s=$work/samba-$n
    mkdir -p "$s"/{lock,state,cache,private,pid,ncalrpc}
    {
        cat <<EOF
[global]
netbios name = $name
workgroup = $group
interfaces = 198.18.7.$n/24
bind interfaces only = yes
disable netbios = no
local master = no
domain master = no
preferred master = no
lock directory = $s/lock
state directory = $s/state
cache directory = $s/cache
private dir = $s/private
pid directory = $s/pid
ncalrpc dir = $s/ncalrpc
log file = $s/log
EOF
        printf '%s\n' "$@"
    } >"$s/smb.conf"
    # Its log and core directories, of the machine's own root, are its own too.
    in_host "$host_pid" "$s/out" sh -c 'mount -t tmpfs tmpfs /var/log/samba && mkdir -p /run/samba &&
        exec nmbd -F --no-process-group --debug-stdout -s "$0"' "$s/smb.conf"
}
nmbd_host 22 WINPC-22 WORKGROUP
h22=$host_pid
# A Chinese Windows PC's name: in CP936 on the wire, as Windows sends it.
nmbd_host 26 财务-PC 财务部 "dos charset = CP936"
h26=$host_pid

# The hostile responder, the junk responder and the deaf host.
lan_host lan23 198.18.7.23 00:00:5e:00:53:23
h23=$host_pid
in_host "$host_pid" "$work/hostile.log" python3 "$here/name_responder.py" hostile 198.18.7.23
lan_host lan24 198.18.7.24 00:00:5e:00:53:24
h24=$host_pid
in_host "$host_pid" "$work/junk.log" python3 "$here/name_responder.py" junk 198.18.7.24
lan_host lan25 198.18.7.25 00:00:5e:00:53:25
h25=$host_pid
in_host "$host_pid" "$work/deaf.log" python3 "$here/name_responder.py" deaf 198.18.7.25

# The name server, and a resolver that asks it alone.
# (--no-daemon: in the foreground, and as the user who started it, which in
# a user namespace is the only one there is.)
dnsmasq --no-daemon --no-resolv --no-hosts --bind-interfaces --listen-address=127.0.0.53 --pid-file= \
    --ptr-record=10.7.18.198.in-addr.arpa,loud.lab >"$work/dnsmasq.log" 2>&1 &
pids+=("$!")
printf '127.0.0.1\tlocalhost\n' >"$work/hosts"
printf 'nameserver 127.0.0.53\noptions timeout:1 attempts:1\n' >"$work/resolv.conf"
for f in hosts resolv.conf; do mount --bind "$work/$f" "/etc/$f"; done

# Every daemon listening before anything runs (5 s at most each).
listening() { # PID PROTO PORT
    nsenter -t "$1" -n ss -Hln"$2" "sport = :$3" | grep -q .
}
for check in "$h21 u 5353" "$h22 u 137" "$h26 u 137" "$h23 u 5353" "$h23 u 137" "$h24 u 5353" "$h24 u 137" \
    "$h25 u 5353" "$h25 u 137"; do
    read -r pid proto port <<<"$check"
    for _ in $(seq 100); do listening "$pid" "$proto" "$port" && break; sleep 0.05; done
    listening "$pid" "$proto" "$port" || {
        echo "lanhosts.sh: nothing listens on $proto $port in host $pid" >&2
        cat "$work"/avahi/log "$work"/samba-*/out "$work"/*.log >&2 || true
        exit 1
    }
done
# avahi answers only once it has claimed its name, nmbd once it has
# registered its own: ask each until it does (10 s at most), before
# anything is counted.
python3 - <<'READY' || { cat "$work"/avahi/log "$work"/samba-*/out >&2; exit 1; }
import socket, struct, sys, time
def answered(address, port, question, expect):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.settimeout(0.2)
    s.connect((address, port))
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            s.send(question)
            if expect in s.recv(65536):
                return True
        except OSError:
            time.sleep(0.2)
    print(f"lanhosts.sh: {address} port {port} does not answer for {expect!r}", file=sys.stderr)
    return False
header = struct.pack(">HHHHHH", 0x5eed, 0, 1, 0, 0, 0)
ptr = b"".join(bytes([len(l)]) + l for l in b"21.7.18.198.in-addr.arpa".split(b".")) + b"\0"
star = b"\x20CK" + b"A" * 30 + b"\0"
ok = answered("198.18.7.21", 5353, header + ptr + struct.pack(">HH", 12, 1), b"cam-21")
ok = answered("198.18.7.22", 137, header + star + struct.pack(">HH", 0x21, 1), b"WINPC-22") and ok
ok = answered("198.18.7.26", 137, header + star + struct.pack(">HH", 0x21, 1), "财务-PC".encode("gbk")) and ok
sys.exit(0 if ok else 1)
READY

# What leaves here: echo requests by address, name questions by address and
# port.
nft -f - <<'EOF'
table ip sodrel_count {
    set echoes { type ipv4_addr; flags dynamic; counter; }
    set questions { type ipv4_addr . inet_service; flags dynamic; counter; }
    chain out {
        type filter hook output priority 0;
        icmp type echo-request add @echoes { ip daddr }
        udp dport { 137, 5353 } add @questions { ip daddr . udp dport }
    }
}
EOF
export SODREL_LANHOSTS=1
"$@"
[ -n "$counts" ] || exit 0

# host:port questions, for one sweep of 198.18.7: the host the name server
# names is not asked (10); a refused port is asked once, under Wine once or
# twice (20, 22's and 26's 5353, 254: this machine); a silent or junk-only
# one twice (24, 25); a source that names the host ends the questions (21,
# 23: mDNS).
nft -j list ruleset >"$work/counted.json"
python3 - "$work/counted.json" "$counts" "$here" <<'CHECK'
import sys
sys.path.insert(0, sys.argv[3])
from nft_counts import check
refused = (1, 2) if sys.argv[2] == "wine" else 1
want_questions = {
    "198.18.7.20:5353": refused, "198.18.7.20:137": refused,
    "198.18.7.21:5353": 1,
    "198.18.7.22:5353": refused, "198.18.7.22:137": 1,
    "198.18.7.26:5353": refused, "198.18.7.26:137": 1,
    "198.18.7.23:5353": 1,
    "198.18.7.24:5353": 2, "198.18.7.24:137": 2,
    "198.18.7.25:5353": 2, "198.18.7.25:137": 2,
    "198.18.7.254:5353": refused, "198.18.7.254:137": refused,
}
want_echoes = {f"198.18.7.{h}": 1 for h in range(1, 255)}
sys.exit(check(sys.argv[1], {"echoes": want_echoes, "questions": want_questions}))
CHECK
