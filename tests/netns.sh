# Helpers of the test-network scripts (labnet.sh, ownhost.sh); sourced.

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
