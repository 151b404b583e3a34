#!/usr/bin/env bash
# Runs "$@" beside hosts that offer services, on the link segment of the
# private test network. Call it inside tests/labnet.sh, in a fresh mount
# namespace (`unshare -m`):
#
#   198.18.7.80  a web server: Python's http.server on 80 and 8080, and
#                OpenSSL's s_server speaking TLS on 443
#   198.18.7.82  OpenSSH's sshd on 22
#   198.18.7.85  Samba's smbd on 445
#   198.18.7.83  a plain listener on 3389, 5900, 631, 9100 and 554, ports
#                with no server of Debian's at hand
#   198.18.7.86  a host that refuses every port (nothing listens)
#   198.18.7.87  a host that drops every connection request unanswered
#
# Each host is a network namespace of its own on the bridge link0, each
# server in a mount namespace of its own. Beside them, a receiver of
# wake-up packets on labnet's spare link host: it hears every frame of the
# link whether the host has an address or not, and logs each UDP datagram
# to port 9 as "DESTINATION HEX" to $SODREL_WAKE_LOG (its first line is
# "listening"). An nftables table `sodrel_count` counts what leaves here:
# each echo request by address, each connection request (SYN) to the
# segment by address and port (Wine's own printing asks 127.0.0.1:631).
#
#   servicehosts.sh [--counts linux|wine] CMD...
#
# --counts: CMD sweeps 198.18.7 twice, within the hour; afterwards exactly
# two echo requests must have left for each address of the segment, and
# exactly one connection request for each probed port of each host that
# answered or was present (what it offers is asked once an hour) (under Wine, with no neighbour table, the host that only
# answers ARP counts as silent), none to any other address or port of the
# segment.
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

start_link_hosts servicehosts.sh

# The web server.
lan_host svc80 198.18.7.80 00:00:5e:00:53:80
web=$host_pid
mkdir -p "$work/www"
echo '<html><body>web-80</body></html>' >"$work/www/index.html"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=198.18.7.80 -days 2 \
    -keyout "$work/web.key" -out "$work/web.crt" 2>/dev/null
in_host "$web" "$work/http80.log" python3 -m http.server 80 --bind 198.18.7.80 --directory "$work/www"
in_host "$web" "$work/http8080.log" python3 -m http.server 8080 --bind 198.18.7.80 --directory "$work/www"
in_host "$web" "$work/https.log" openssl s_server -accept 198.18.7.80:443 -cert "$work/web.crt" \
    -key "$work/web.key" -www -quiet

# sshd, with a host key of its own, no PAM; its privilege separation
# directory in the host's own /run. In a session of its own: on SIGTERM it
# ends its whole process group.
lan_host svc82 198.18.7.82 00:00:5e:00:53:82
ssh=$host_pid
mkdir -p "$work/ssh"
ssh-keygen -q -t ed25519 -N '' -f "$work/ssh/host_ed25519"
cat >"$work/ssh/sshd_config" <<EOC
Port 22
ListenAddress 198.18.7.82
HostKey $work/ssh/host_ed25519
PidFile none
UsePAM no
StrictModes no
EOC
in_host "$ssh" "$work/sshd.log" sh -c 'mkdir -p /run/sshd && exec setsid /usr/sbin/sshd -D -e -f "$0"' "$work/ssh/sshd_config"

# smbd, one share, no NetBIOS; in a session of its own too (it ends its
# process group as it ends).
lan_host svc85 198.18.7.85 00:00:5e:00:53:85
smb=$host_pid
s=$work/samba
mkdir -p "$s"/{lock,state,cache,private,pid,ncalrpc,share}
cat >"$s/smb.conf" <<EOC
[global]
server role = standalone server
interfaces = 198.18.7.85/24
bind interfaces only = yes
disable netbios = yes
smb ports = 445
lock directory = $s/lock
state directory = $s/state
cache directory = $s/cache
private dir = $s/private
pid directory = $s/pid
ncalrpc dir = $s/ncalrpc
log file = $s/log
[share]
path = $s/share
read only = yes
guest ok = yes
EOC
# In an ordinary user's run (a user namespace that may not set groups),
# smbd's changes of user and groups go through Samba's own uid_wrapper,
# which its test suite runs it under; as root they are the system's.
wrapper=
if grep -q deny /proc/self/setgroups 2>/dev/null; then
    wrapper=$(dpkg -L libuid-wrapper | grep '/libuid_wrapper\.so$')
fi
in_host "$smb" "$s/out" sh -c 'mount -t tmpfs tmpfs /var/log/samba && mkdir -p /run/samba &&
    if [ -n "$1" ]; then export LD_PRELOAD=$1 UID_WRAPPER=1 UID_WRAPPER_ROOT=1; fi &&
    exec setsid smbd -F --no-process-group --debug-stdout -s "$0"' "$s/smb.conf" "$wrapper"

# The plain listener: accepts and closes.
lan_host svc83 198.18.7.83 00:00:5e:00:53:83
plain=$host_pid
in_host "$plain" "$work/plain.log" python3 -c '
import select, socket, sys
listeners = []
for port in (3389, 5900, 631, 9100, 554):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("198.18.7.83", port))
    s.listen(64)
    listeners.append(s)
while True:
    for s in select.select(listeners, [], [])[0]:
        s.accept()[0].close()
'

# The host that refuses, and the one that drops.
lan_host svc86 198.18.7.86 00:00:5e:00:53:86
lan_host svc87 198.18.7.87 00:00:5e:00:53:87
nsenter -t "$host_pid" -n nft -f - <<'EOF2'
table ip drop_syn {
    chain input {
        type filter hook input priority 0;
        tcp flags & (syn | ack) == syn drop
    }
}
EOF2

# The wake-up receiver on the spare host's card.
export SODREL_WAKE_LOG=$work/wake.log
nsenter -t "$SODREL_LINK_SPARE_PID" -n python3 "$here/wake_receiver.py" eth0 "$SODREL_WAKE_LOG" \
    >"$work/wake.out" 2>&1 &
pids+=("$!")

# Every server listening before anything runs (5 s at most each).
listening() { # PID PORT
    nsenter -t "$1" -n ss -Hltn "sport = :$2" | grep -q .
}
for check in "$web 80" "$web 8080" "$web 443" "$ssh 22" "$smb 445" "$plain 3389" "$plain 554"; do
    read -r pid port <<<"$check"
    for _ in $(seq 100); do listening "$pid" "$port" && break; sleep 0.05; done
    listening "$pid" "$port" || {
        echo "servicehosts.sh: nothing listens on tcp $port in host $pid" >&2
        cat "$work"/*.log "$s/out" >&2 || true
        exit 1
    }
done
for _ in $(seq 100); do grep -q listening "$SODREL_WAKE_LOG" 2>/dev/null && break; sleep 0.05; done
grep -q listening "$SODREL_WAKE_LOG" || { echo "servicehosts.sh: no wake-up receiver" >&2; cat "$work/wake.out" >&2; exit 1; }

nft -f - <<'EOF2'
table ip sodrel_count {
    set echoes { type ipv4_addr; flags dynamic; counter; }
    set syns { type ipv4_addr . inet_service; flags dynamic; counter; }
    chain out {
        type filter hook output priority 0;
        icmp type echo-request add @echoes { ip daddr }
        ip daddr 198.18.7.0/24 tcp flags & (syn | ack) == syn add @syns { ip daddr . tcp dport }
    }
}
EOF2
export SODREL_SERVICEHOSTS=1
"$@"
[ -n "$counts" ] || exit 0

nft -j list ruleset >"$work/counted.json"
python3 - "$work/counted.json" "$counts" "$here" <<'CHECK'
import sys
sys.path.insert(0, sys.argv[3])
from nft_counts import check
probed = [10, 80, 82, 83, 85, 86, 87, 254] + ([20] if sys.argv[2] == "linux" else [])
ports = [22, 80, 443, 8080, 445, 3389, 5900, 631, 9100, 554]
want_syns = {f"198.18.7.{h}:{p}": 1 for h in probed for p in ports}
want_echoes = {f"198.18.7.{h}": 2 for h in range(1, 255)}
sys.exit(check(sys.argv[1], {"echoes": want_echoes, "syns": want_syns}))
CHECK
