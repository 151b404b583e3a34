# Helpers of the test-network scripts (labnet.sh, ownhost.sh, lanhosts.sh,
# servicehosts.sh); sourced.

# new_host_namespace VAR: starts a process that only sleeps, in a network
# namespace of its own (a "host" to put the far end of a veth pair in),
# waits until it is there, and stores its pid in VAR. The caller kills it.
new_host_namespace() {
    unshare -n sleep infinity &
    local pid=$!
    for _ in $(seq 50); do
        [ "$(readlink "/proc/$pid/ns/net")" != "$(readlink /proc/self/ns/net)" ] && break
        sleep 0.02
    done
    printf -v "$1" '%s' "$pid"
}

# wait_link_up DEV: until DEV has its carrier (at most 5 s).
wait_link_up() {
    for _ in $(seq 100); do
        ip link show "$1" | grep -q LOWER_UP && return 0
        sleep 0.05
    done
    return 1
}

# link_host PID PORT ADDRESS MAC IGNORE-ECHO: host PID on the link segment's
# bridge link0, through the veth pair PORT (here) and eth0 (there), with
# ADDRESS/24 and the hardware address MAC; IGNORE-ECHO 1 makes it drop
# echo requests (it still answers ARP).
link_host() {
    ip link add "$2" type veth peer name eth0 netns "/proc/$1/ns/net"
    ip link set "$2" master link0
    ip link set "$2" up
    nsenter -t "$1" -n sh -ec "
        ip link set lo up
        ip link set eth0 address $4
        ip addr add $3/24 dev eth0
        ip link set eth0 up
        sysctl -qw net.ipv4.icmp_echo_ignore_all=$5"
}

# For the scripts that add hosts of their own to labnet's link segment; each
# keeps the pids to end in its array `pids`.

# lan_host PORT ADDRESS MAC: a host namespace on link0; its pid in host_pid.
lan_host() {
    new_host_namespace host_pid
    pids+=("$host_pid")
    link_host "$host_pid" "$@" 0
    wait_link_up "$1" || true
}

# in_host PID LOG CMD...: CMD in host PID's network namespace, in a mount
# namespace of its own whose /run is its own, in the background.
in_host() {
    local pid=$1 log=$2
    shift 2
    nsenter -t "$pid" -n unshare -m -- sh -ec '
        mount --make-rprivate /
        mount -t tmpfs tmpfs /run
        exec "$@"' sh "$@" >"$log" 2>&1 &
    pids+=("$!")
}

# start_link_hosts NAME: for such a script (NAME), run inside labnet.sh in a
# mount namespace of its own: a work directory `work` of its own, and the
# pids it starts (`pids`) ended, and `work` removed, when it exits.
start_link_hosts() {
    [ -n "${SODREL_LABNET:-}" ] || { echo "$1: run me inside tests/labnet.sh" >&2; exit 2; }
    mount --make-rprivate /
    work=$(mktemp -d)
    chmod 755 "$work"
    pids=()
    trap end_link_hosts EXIT
}
end_link_hosts() {
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
