#!/usr/bin/env bash
# Checks tests/wine.sh against a Wine server that crashes under its program,
# in the two ways it does: Wine's own ping runs for 40 s, and once it pings,
# its server
#   abort: gets SIGABRT, as on a failed assertion, and exits 1;
#   hang:  says on its standard error that an assertion failed, and stops.
# Each run must end within 10 s, with exit 125, a line that says why, and
# no process of its prefix left. The same holds for tests/drive_sweep.sh
# driving a program that tests/wine.sh runs (drive: the abort, under it).
# Run it inside the private test network (tests/labnet.sh).
set -uo pipefail
ulimit -c 0
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

# marked NAME: this run's processes of that name.
marked() {
    local pid
    for pid in $(pgrep -u "$(id -u)" "$1"); do
        tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "SODREL_WINE_MARK=$$" && echo "$pid"
    done
}

# check abort|hang|drive
check() {
    local under=()
    [ "$1" = drive ] && under=(tests/drive_sweep.sh 192.0.2 1)
    SODREL_WINE_SECONDS=60 SODREL_WINE_MARK=$$ "${under[@]}" \
        tests/wine.sh /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/ping.exe -n 40 127.0.0.1 >"$out" 2>"$err" &
    local run=$!
    # A new prefix may be made first: up to two minutes. Its output comes
    # only at its end, so the ping is known by its process.
    for _ in $(seq 1200); do
        [ -n "$(marked '^ping.exe$')" ] && break
        sleep 0.1
    done
    [ -n "$(marked '^ping.exe$')" ] || { echo "wine_server_death.sh ($1): the ping never started" >&2; return 1; }
    sleep 2
    local server
    server=$(marked '^wineserver')
    [ -n "$server" ] || { echo "wine_server_death.sh ($1): no Wine server of this run found" >&2; return 1; }
    case $1 in
    abort | drive) kill -ABRT "$server" ;;
    hang)
        kill -STOP "$server"
        echo "wineserver64: server/sock.c:1331: sock_poll_event: Assertion \`sock->obj.ops == &sock_ops' failed." \
            >>"/proc/$server/fd/2"
        ;;
    esac
    local start=$SECONDS
    wait "$run"
    local rc=$? took=$((SECONDS - start)) left
    left=$(marked . | xargs -r ps -o comm= -p | tr '\n' ' ')
    if [ "$rc" -ne 125 ] || [ "$took" -gt 10 ] || ! grep -q "crashed while" "$err" || [ -n "$left" ]; then
        echo "wine_server_death.sh ($1): the run ended after $took s with exit $rc${left:+, leaving $left}, saying:" >&2
        cat "$err" >&2
        return 1
    fi
}

check abort && check hang && check drive || exit 1

# The command line's Wine test ends at once with 125 when a program's run
# did (its runner here says so for every program).
crashing=$(mktemp) programs=$(mktemp -d)
printf '#!/bin/sh\necho "wineserver crashed" >&2\nexit 125\n' >"$crashing"
chmod 755 "$crashing"
SODREL_WINE_RUNNER=$crashing tests/wine_commandline.sh "$programs" >"$out" 2>"$err"
rc=$?
rm -rf "$crashing" "$programs"
if [ "$rc" -ne 125 ] || grep -q "^ok:" "$out"; then
    echo "wine_server_death.sh (command line): exit $rc, not 125 at its first run, saying:" >&2
    cat "$out" "$err" >&2
    exit 1
fi
