#!/usr/bin/env bash
# The Windows program's command line under Wine, as scripts and the task
# scheduler run it: with no display, its output redirected, its exit status
# read by the caller and by cmd /c. Each run checks that the program made
# no window (Wine's window driver, absent without a display, says so when
# one is made); the window itself is the check's own proof that it would.
#   tests/wine_commandline.sh DIR     (DIR holds sodrel.com and sodrel.exe)
# Run it inside the private test network (tests/labnet.sh), beside
# tests/homenet.sh's home network.
# Exit 125 as soon as a run's Wine server crashed (see tests/wine.sh).
# SODREL_WINE_RUNNER: what runs each program instead of tests/wine.sh
# (for the check of that exit: tests/wine_server_death.sh).
set -uo pipefail
dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runner=${SODREL_WINE_RUNNER:-$here/wine.sh}
unset DISPLAY WAYLAND_DISPLAY
# Only the window driver's own complaints.
export WINEDEBUG=err+winediag
NO_DRIVER="Make sure that your X server is running"
lab=$'192.0.2.1\n192.0.2.2\n192.0.2.3\n192.0.2.17\n192.0.2.64\n192.0.2.100\n192.0.2.150\n192.0.2.250'
out=$(mktemp) err=$(mktemp) redirected=$(mktemp)
trap 'rm -f "$out" "$err" "$redirected"' EXIT
fail=0

# crashed STATUS: when tests/wine.sh ended with 125 (Wine's own server
# crashed under the program), this run tells nothing: it ends so too, and
# the caller runs it once more.
crashed() {
    [ "$1" -ne 125 ] && return 0
    echo "wine_commandline.sh: Wine's own server crashed under a program:" >&2
    cat "$err" >&2
    exit 125
}

# run STATUS EXPECTED_OUTPUT PROGRAM ARGS...: PROGRAM (under tests/wine.sh)
# ends with STATUS, prints EXPECTED_OUTPUT (a pattern for grep -x when it
# starts with "~"), and makes no window.
run() {
    local status=$1 expected=$2 rc
    shift 2
    "$runner" "$@" >"$out" 2>"$err"
    rc=$?
    crashed "$rc"
    local why=
    [ "$rc" -eq "$status" ] || why="exit $rc, not $status"
    if [[ $expected == "~"* ]]; then
        # (A line of text ends in CR LF on Windows.)
        tr -d '\r' <"$out" | grep -qx -- "${expected#"~"}" || why="$why; output not as expected"
    elif [ "$(cat "$out")" != "$expected" ]; then
        why="$why; output not as expected"
    fi
    grep -q "$NO_DRIVER" "$err" && why="$why; it made a window"
    if [ -n "$why" ]; then
        echo "FAIL: ${*##*/}: ${why#; }" >&2
        echo "--- its output:" >&2
        cat "$out" >&2
        echo "--- its errors:" >&2
        cat "$err" >&2
        fail=1
    else
        echo "ok: ${*##*/}: exit $rc"
    fi
}

# The console twin, as a script calls it.
run 0 "$lab" "$dir/sodrel.com" --sweep 192.0.2 --answered
run 1 "" "$dir/sodrel.com" --sweep 203.0.113 --answered
# By default a line per address, tab-separated, its line ends LF alone.
run 0 $'~192\\.0\\.2\\.17\tanswered\t[0-9]*\\.[0-9][0-9]\t' "$dir/sodrel.com" --sweep 192.0.2 --no-history
! grep -q $'\r' "$out" || { echo "FAIL: the plain lines end in CR LF" >&2; fail=1; }
run 2 "" "$dir/sodrel.com" --sweep 192.0.2.7
grep -q "192.0.2.7: not a segment: its first three octets in plain decimal" "$err" ||
    { echo "FAIL: the malformed prefix was not told with the form expected" >&2; fail=1; }
# A leading zero, which the system's conversion reads as octal: refused.
run 2 "" "$dir/sodrel.com" --sweep 192.168.010 --json
# The exit status as cmd /c sees it, the output through its redirect.
win_out="Z:${redirected//\//\\}"
run 0 "" /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/cmd.exe /c \
    "Z:${dir//\//\\}\\sodrel.com --sweep 192.0.2 --answered > $win_out"
[ "$(cat "$redirected")" = "$lab" ] || { echo "FAIL: cmd /c's redirect did not get the results" >&2; fail=1; }
run 1 "" /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/cmd.exe /c \
    "Z:${dir//\//\\}\\sodrel.com --sweep 203.0.113 --answered"
# Ctrl+C in the console: the sweep stops as Stop stops it, nothing is
# printed or recorded, exit 130. One prefix for both runs, so that the
# second finds the first's store: a completed sweep of the lab is recorded,
# then a silent sweep of one worker (some 13 s) is interrupted once its
# first echo has left (the namespace's own count of them).
echoes() {
    awk '/^Icmp:/ { if (!named) { for (i = 1; i <= NF; i++) key[i] = $i; named = 1 }
        else for (i = 1; i <= NF; i++) if (key[i] == "OutEchos") print $i }' /proc/net/snmp
}
# store_sweeps PREFIX: the segments of the sweeps its store holds.
store_sweeps() {
    python3 -c 'import sqlite3, sys
print(sqlite3.connect(f"file:{sys.argv[1]}?mode=ro", uri=True).execute("SELECT segment FROM sweeps").fetchall())' \
        "$(find "$1/drive_c/users" -name hosts.sqlite -path '*/Sodrel/*')" 2>&1
}
interrupted() {
    local prefix before pid rc sweeps
    local kind=x86_64
    case "$(file -b "$dir/sodrel.com")" in PE32+*) ;; *) kind=x86 ;; esac
    prefix=$(mktemp -d)
    # A copy of tests/wine.sh's new prefix of this kind, where it made one.
    if [ -n "${SODREL_WINE_TEMPLATES:-}" ] && [ -e "$SODREL_WINE_TEMPLATES/$kind/system.reg" ]; then
        cp -a "$SODREL_WINE_TEMPLATES/$kind/." "$prefix/"
    fi
    WINEPREFIX=$prefix run 0 "$lab" "$dir/sodrel.com" --sweep 192.0.2 --answered
    before=$(echoes)
    WINEPREFIX=$prefix "$runner" "$dir/sodrel.com" --sweep 203.0.113 --workers 1 --answered >"$out" 2>"$err" &
    local runner_pid=$! until=$((SECONDS + 60))
    while [ "$(echoes)" -le "$before" ] && kill -0 "$runner_pid" 2>/dev/null && [ "$SECONDS" -lt "$until" ]; do
        sleep 0.05
    done
    pid=$(pgrep -f "^$dir/sodrel.com --sweep 203.0.113")
    if [ -z "$pid" ]; then
        echo "FAIL: Ctrl+C: the interrupted sweep never started" >&2
        fail=1
    else
        kill -INT "$pid"
    fi
    wait "$runner_pid"
    rc=$?
    crashed "$rc"
    sweeps=$(store_sweeps "$prefix")
    rm -rf "$prefix"
    local why=
    [ "$rc" -eq 130 ] || why="exit $rc, not 130"
    [ -s "$out" ] && why="$why; it printed"
    # (Wine's own complaints beside it are not the program's.)
    [ "$(grep '^sodrel:' "$err" | tr -d '\r')" = "sodrel: interrupted" ] || why="$why; it did not say 'sodrel: interrupted' alone"
    [ "$sweeps" = "[('192.0.2',)]" ] || why="$why; the store holds $sweeps, not the lab's sweep alone"
    if [ -n "$why" ]; then
        echo "FAIL: Ctrl+C: ${why#; }" >&2
        cat "$out" "$err" >&2
        fail=1
    else
        echo "ok: Ctrl+C: exit 130, nothing printed, nothing recorded"
    fi
}
interrupted
# The watch of the link segment (this machine holds 198.18.7.254 there) in
# Wine's Task Scheduler, which keeps registered tasks in the prefix. The
# link has no router, so its network is known by this machine's address
# only as chosen (--by-address): without it the set-up refuses, saying so.
# Wine 8 makes no trigger that repeats within a day (get_Repetition is a
# stub): there the set-up must fail saying so, and leave no task nor
# folder. Where a Wine makes one, the task must run the window program (no
# console) with the scheduled run's arguments every 15 minutes, as the
# user, and go again with the watch. Either way the scheduled run itself,
# started as the scheduler starts it, records the sweep.
watched() {
    local prefix kind=x86_64 task xml
    case "$(file -b "$dir/sodrel.com")" in PE32+*) ;; *) kind=x86 ;; esac
    prefix=$(mktemp -d)
    if [ -n "${SODREL_WINE_TEMPLATES:-}" ] && [ -e "$SODREL_WINE_TEMPLATES/$kind/system.reg" ]; then
        cp -a "$SODREL_WINE_TEMPLATES/$kind/." "$prefix/"
    fi
    task=$prefix/drive_c/windows/system32/tasks/Sodrel/sodrel-watch-198.18.7
    WINEPREFIX=$prefix run 3 "" "$dir/sodrel.com" --watch 198.18.7 --every 15
    grep -qF "sodrel: 198.18.7: the watch is not set up: no router serves 198.18.7.0/24 here, so a scheduled run" \
        "$err" || { echo "FAIL: the link's watch was not refused for want of a router" >&2; cat "$err" >&2; fail=1; }
    WINEPREFIX=$prefix run 0 "~watched: no" "$dir/sodrel.com" --watch 198.18.7
    WINEPREFIX=$prefix "$runner" "$dir/sodrel.com" --watch 198.18.7 --every 15 --by-address >"$out" 2>"$err"
    local rc=$?
    crashed "$rc"
    if [ "$rc" -eq 0 ]; then
        xml=$(iconv -f UTF-16 -t UTF-8 "$task" 2>/dev/null || cat "$task")
        for want in "<Command>Z:${dir//\//\\}\\sodrel.exe</Command>" \
            "<Arguments>--sweep 198.18.7 --scheduled</Arguments>" "<Interval>PT15M</Interval>" \
            "<LogonType>InteractiveToken</LogonType>"; do
            grep -qF -- "$want" <<<"$xml" || { echo "FAIL: the task holds no $want" >&2; echo "$xml" >&2; fail=1; }
        done
        WINEPREFIX=$prefix run 0 "~scheduled: every 15 minutes" "$dir/sodrel.com" --watch 198.18.7
    elif [ "$rc" -eq 3 ] && grep -q "cannot be scheduled: Task Scheduler: its schedule: " "$err" &&
        [ ! -e "$task" ] && [ ! -e "${task%/*}" ]; then
        echo "ok: the watch: this Wine's Task Scheduler repeats no task within a day, and the set-up said so, leaving nothing"
        WINEPREFIX=$prefix run 0 "~scheduled: no" "$dir/sodrel.com" --watch 198.18.7
    else
        echo "FAIL: the watch's set-up: exit $rc" >&2
        cat "$out" "$err" >&2
        fail=1
    fi
    WINEPREFIX=$prefix run 0 "~watched: every 15 minutes, since .*" "$dir/sodrel.com" --watch 198.18.7
    WINEPREFIX=$prefix run 0 "" "$dir/sodrel.exe" --sweep 198.18.7 --scheduled
    local sweeps
    sweeps=$(store_sweeps "$prefix")
    [ "$sweeps" = "[('198.18.7',)]" ] || { echo "FAIL: the scheduled run recorded $sweeps" >&2; fail=1; }
    WINEPREFIX=$prefix run 0 "" "$dir/sodrel.com" --watch 198.18.7 --off
    [ -e "$task" ] && { echo "FAIL: the task outlived the watch" >&2; fail=1; }
    WINEPREFIX=$prefix run 0 "~watched: no" "$dir/sodrel.com" --watch 198.18.7
    rm -rf "$prefix"
}
watched
# The home network of tests/homenet.sh: its gateway is found where the
# segment's packets go (the home link's own default router, not a VPN's
# default route of lower metric, nor that VPN's for a segment routed at
# home), and Wine, which resolves no neighbour (no ResolveIpNetEntry2),
# cannot prove its card: the set-up refuses, naming that gateway.
gateway_found() {
    local segment=$1 why
    run 3 "" "$dir/sodrel.com" --watch "$segment" --every 15
    why="sodrel: $segment: the watch is not set up: this system cannot ask its gateway 198.18.9.1 for its card"
    grep -qF "$why" "$err" || { echo "FAIL: $segment: not refused as '$why'" >&2; cat "$err" >&2; fail=1; }
}
if [ -n "${SODREL_HOMENET_A:-}" ]; then
    gateway_found 198.18.9
    ip link add vpn0 type veth peer name vpn0p && ip link set vpn0 arp off && ip addr add 10.8.0.2/24 dev vpn0 &&
        ip link set vpn0p up && ip link set vpn0 up &&
        ip route add default via 10.8.0.1 dev vpn0 metric 50 &&
        ip route add 198.18.10.0/24 via 198.18.9.1 dev home0 || { echo "FAIL: no VPN route to test with" >&2; fail=1; }
    gateway_found 198.18.9
    gateway_found 198.18.10
    ip link del vpn0
    ip route del 198.18.10.0/24
else
    echo "FAIL: run me inside tests/homenet.sh" >&2
    fail=1
fi
# The program itself, as the task scheduler starts it: no console, and no
# window either.
run 0 '~{"address":"192.0.2.250".*"state":"answered"}' "$dir/sodrel.exe" --sweep 192.0.2 --json
# The proof that a window would be seen: the window, for a few seconds.
SODREL_WINE_SECONDS=8 "$runner" "$dir/sodrel.exe" >"$out" 2>"$err"
crashed $?
if ! grep -q "$NO_DRIVER" "$err"; then
    echo "FAIL: the window, with no display, was not seen to make a window" >&2
    fail=1
else
    echo "ok: the window is seen to make a window"
fi
exit "$fail"
