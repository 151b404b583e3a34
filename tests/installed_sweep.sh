#!/usr/bin/env bash
# Runs an installed Sodrel as a user would and reads the answer off the
# screen: starts ROOT/usr/bin/sodrel, clicks into the prefix box, types
# PREFIX, presses Enter, waits until every tile has its colour, and compares
# the red tiles with the host numbers expected to answer.
#   tests/installed_sweep.sh ROOT PREFIX 1,2,3
# Needs a display (xvfb-run) and runs only inside the private test network.
set -euo pipefail
root=$1 prefix=$2 expected=$3
if ip route show default | grep -q .; then
    echo "installed_sweep.sh: not inside the private test network" >&2
    exit 2
fi
work=$(mktemp -d)
"$root/usr/bin/sodrel" >"$work/log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$work"' EXIT

win=
for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name 'IP诊断工具' 2>/dev/null | head -n 1) && [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || { echo "no window appeared"; cat "$work/log"; exit 1; }

# The prefix box: left 78, top 3 in the group box, whose client area starts
# at (2, 16); 120 x 25.
xdotool mousemove --window "$win" 120 30 click 1
xdotool key --window "$win" ctrl+a
xdotool type --window "$win" --delay 20 "$prefix"
xdotool key --window "$win" Return

# Tiles: 31 x 20 from the top of the tile panel (82); a point inside each
# tile's bevel, clear of its number.
tile_point() { echo "$(( ($1 - 1) % 16 * 31 + 4 )),$(( 82 + ($1 - 1) / 16 * 20 + 4 ))"; }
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
red=$(awk '$2 == "#FF0000" { print $1 }' "$work/tiles" | sort -n | paste -sd, -)
gray=$(grep -c ' #808080' "$work/tiles" || true)
echo "red tiles: $red; gray tiles: $gray"
[ "$red" = "$expected" ] && [ $((gray + $(tr ',' '\n' <<<"$expected" | wc -l))) -eq 254 ]
