#!/usr/bin/env bash
# Runs Sodrel as a user would and reads the answer off the screen: starts
# CMD (the program, however it is started: unpacked from the package, or
# under Wine), checks the title (the host name after "IP诊断工具-"), clicks
# into the prefix box, types PREFIX, presses Enter, waits until every tile
# has its colour, and compares the red tiles with the host numbers expected
# to answer. Then it types a prefix that makes no address, presses Enter, and
# expects the box that says so, which Enter closes. With SHOT set, saves the
# screenshot of the finished sweep there.
#   tests/drive_sweep.sh PREFIX 1,2,3 CMD...
#
# With "refused" in place of the host numbers, the system is to refuse the
# user ICMP sockets: Ping must show the error box, whose text (as the
# program also writes it to its error output) must contain REFUSAL; OK
# (Enter) returns to the window, Stop makes it idle, and Ping then shows the
# box again.
#   REFUSAL='Unable to get ping handle. ...' tests/drive_sweep.sh PREFIX refused CMD...
# SCALE: the window's scale in percent (150 for a 144-DPI desktop), which
# every place clicked or read is scaled by; 100 when unset.
# Needs a display (xvfb-run) and runs only inside the private test network;
# beside a window manager (tests/window_manager.sh).
#
# Exit 125 when the run failed and CMD had ended with 125: tests/wine.sh's
# word for Wine's own server crashing under the program, a run that tells
# nothing of it (the caller runs it once more).
set -euo pipefail
prefix=$1 expected=$2
shift 2
if ip route show default | grep -q .; then
    echo "drive_sweep.sh: not inside the private test network" >&2
    exit 2
fi
work=$(mktemp -d)
# A desktop has a window manager (tests/window_manager.sh): this runs again
# beside one where the display has none.
if [ -n "${DISPLAY:-}" ] && [ -z "${SODREL_BESIDE_WM:-}" ]; then
    rm -rf "$work"
    SODREL_BESIDE_WM=1 exec "$(dirname "$0")/window_manager.sh" "$0" "$prefix" "$expected" "$@"
fi
# A first run: no history yet, kept in a place of this run's own.
export XDG_DATA_HOME="$work/data"
"$@" >"$work/log" 2>&1 &
pid=$!
# The program ends, and has ended (with Wine, its server too: tests/wine.sh),
# before its log's directory goes. A failed run first gives a program that
# is ending by itself a moment to tell how it ended.
finish() {
    local rc=$? ran=0
    if [ "$rc" -ne 0 ]; then
        for _ in $(seq 30); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || ran=$?
    if [ "$rc" -ne 0 ] && [ "$ran" -eq 125 ]; then
        echo "drive_sweep.sh: the program's run tells nothing of it (exit 125):" >&2
        cat "$work/log" >&2
        rc=125
    fi
    rm -rf "$work"
    exit "$rc"
}
trap finish EXIT

scale=${SCALE:-100}
px() { echo $(($1 * scale / 100)); }  # a length of the layout, scaled

win=
for _ in $(seq 300); do
    win=$(xdotool search --onlyvisible --name 'IP诊断工具' 2>/dev/null | head -n 1) && [ -n "$win" ] && break
    # A program that has ended shows no window.
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$win" ] || { echo "no window appeared"; cat "$work/log"; exit 1; }
title=$(xdotool getwindowname "$win")
[ "$title" = "IP诊断工具-$(hostname)" ] || { echo "title: $title"; exit 1; }

# type_prefix TEXT: into the prefix box (left 78, top 3 in the group box,
# whose client area starts at (2, 16); 120 x 25), then Enter.
# The keys are pressed as a keyboard presses them, into the active window.
# Sent instead as events to the window (xdotool's --window), and then one
# real Enter to the box, a run in ten saw that Enter close the box and
# press Ping again: the box was back, and "did not close".
type_prefix() {
    xdotool mousemove --window "$win" "$(px 120)" "$(px 30)" click 1 2>/dev/null
    sleep 0.2
    timeout 5 xdotool windowactivate --sync "$win" 2>/dev/null
    xdotool key End shift+Home 2>/dev/null
    xdotool type --delay 20 "$1" 2>/dev/null
    sleep 0.2
    xdotool key Return 2>/dev/null
}

# wait_box: the id of the box captioned with the program's name, once shown.
wait_box() {
    local box=
    for _ in $(seq 50); do
        box=$(xdotool search --onlyvisible --name '^sodrel$' 2>/dev/null | head -n 1) && [ -n "$box" ] && break
        sleep 0.1
    done
    echo "$box"
}

# close_box BOX: Enter on it (its default button), once the window manager
# has made it the active window (a key sent before would go to whichever
# window had it) and half a second later, as a user who has read it would,
# until it has gone.
close_box() {
    timeout 5 xdotool windowactivate --sync "$1" 2>/dev/null || { echo "the box never got the focus"; return 1; }
    sleep 0.5
    xdotool key Return 2>/dev/null
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name '^sodrel$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "the box did not close"
    return 1
}

sleep 0.5
type_prefix "$prefix"

if [ "$expected" = refused ]; then
    box=$(wait_box)
    [ -n "$box" ] || { echo "Ping showed no box"; exit 1; }
    text=$(grep -F "Unable" "$work/log" || true)
    echo "the box says: $text"
    [[ "$text" == *"$REFUSAL"* ]] || { echo "the box does not say: $REFUSAL"; exit 1; }
    close_box "$box"
    # Stop (left 312, top 19 in the group box; 75 x 30), then Ping again:
    # Enter reaches Ping only if Stop made the window idle.
    xdotool mousemove --window "$win" "$(px 350)" "$(px 34)" click 1 2>/dev/null
    sleep 0.3
    type_prefix "$prefix"
    box=$(wait_box)
    [ -n "$box" ] || { echo "no box after Stop and Ping again: the window did not go idle"; exit 1; }
    close_box "$box"
    echo "refused: the box named the cause; OK, Stop and Ping again worked"
    exit 0
fi

# Tiles: 31 x 20 from the top of the tile panel (82); a point inside each
# tile's bevel, clear of its number.
tile_point() { echo "$(px $((($1 - 1) % 16 * 31 + 4))),$(px $((82 + ($1 - 1) / 16 * 20 + 4)))"; }
colours() { # the colour of every tile, "n #RRGGBB" per line
    import -window "$win" "$work/shot.png"
    convert "$work/shot.png" txt:- | awk -v want="$(for n in $(seq 254); do printf '%s=%s ' "$(tile_point "$n")" "$n"; done)" '
        BEGIN { split(want, w, " "); for (i in w) { split(w[i], kv, "="); at[kv[1]] = kv[2] } }
        { sub(":", "", $1); if ($1 in at) print at[$1], $3 }'
}
for _ in $(seq 60); do
    sleep 0.5
    colours >"$work/tiles"
    # Done when every tile is red or gray.
    [ "$(grep -cE ' #(FF0000|808080)' "$work/tiles")" -eq 254 ] && break
done
[ -n "${SHOT:-}" ] && cp "$work/shot.png" "$SHOT"
red=$(awk '$2 == "#FF0000" { print $1 }' "$work/tiles" | sort -n | paste -sd, -)
gray=$(grep -c ' #808080' "$work/tiles" || true)
echo "red tiles: $red; gray tiles: $gray"
[ "$red" = "$expected" ] && [ $((gray + $(tr ',' '\n' <<<"$expected" | wc -l))) -eq 254 ] || exit 1

# Four components make no address: one box, captioned with the program's
# name, which Enter closes.
type_prefix "$prefix.1"
box=$(wait_box)
[ -n "$box" ] || { echo "no box for a prefix that makes no address"; exit 1; }
echo "box for a malformed prefix: shown"
close_box "$box"
