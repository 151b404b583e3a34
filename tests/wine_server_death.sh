#!/usr/bin/env bash
# Checks tests/wine.sh against a Wine server that dies under its program:
# Wine's own ping runs for 40 s; once it pings, its server is killed. The
# run must end within 10 s, with exit 125 and a line that says why.
# Run it inside the private test network (tests/labnet.sh).
set -uo pipefail
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
SODREL_WINE_SECONDS=60 SODREL_WINE_MARK=$$ \
    tests/wine.sh /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/ping.exe -n 40 127.0.0.1 >"$out" 2>"$err" &
run=$!
# A new prefix may be made first: up to two minutes.
for _ in $(seq 1200); do
    grep -q "127.0.0.1" "$out" && break
    sleep 0.1
done
grep -q "127.0.0.1" "$out" || { echo "wine_server_death.sh: the ping never started" >&2; exit 1; }
killed=
for pid in $(pgrep "^wineserver"); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "SODREL_WINE_MARK=$$"; then
        kill -KILL "$pid" && killed=1
    fi
done
[ -n "$killed" ] || { echo "wine_server_death.sh: no Wine server of this run found" >&2; exit 1; }
start=$SECONDS
wait "$run"
rc=$?
took=$((SECONDS - start))
if [ "$rc" -ne 125 ] || [ "$took" -gt 10 ] || ! grep -q "ended while" "$err"; then
    echo "wine_server_death.sh: the run ended after $took s with exit $rc, saying:" >&2
    cat "$err" >&2
    exit 1
fi
