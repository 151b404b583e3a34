#!/usr/bin/env bash
# Runs CMD on a display with a window manager, as a desktop has one:
#   tests/window_manager.sh CMD...
# It manages the program's windows and boxes, gives a window the focus as it
# opens and withdraws a hidden one at once (without one, Wine waits up to 2 s
# for each window it hides). Where the display ($DISPLAY) has none, openbox
# is started for CMD's time, and waited for: a window mapped while it still
# starts may never be managed. Started again should it end before it
# manages the display (a display just started may not take clients at
# once). With no display at all there is nothing to manage: CMD runs alone.
# Exits with CMD's status.
set -uo pipefail
has_wm() { /usr/bin/xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
if [ -z "${DISPLAY:-}" ] || has_wm; then
    exec "$@"
fi
log=$(mktemp)
wm=
stop_wm() {
    kill "$wm" 2>/dev/null || true
    wait "$wm" 2>/dev/null || true
    rm -f "$log"
}
trap stop_wm EXIT
for _ in $(seq 200); do
    if [ -z "$wm" ] || ! kill -0 "$wm" 2>/dev/null; then
        /usr/bin/openbox >"$log" 2>&1 &
        wm=$!
    fi
    has_wm && break
    sleep 0.05
done
if ! has_wm; then
    echo "window_manager.sh: the window manager did not start:" >&2
    cat "$log" >&2
    exit 1
fi
"$@"
