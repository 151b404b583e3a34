#!/usr/bin/env bash
# Runs "$@" beside a desktop's notification service, or without one:
#   notify.sh dunst CMD...   a session bus of its own, with dunst (Debian's
#                            freedesktop notification server) on a virtual
#                            display, owning org.freedesktop.Notifications
#   notify.sh none CMD...    a session bus of its own where nothing owns it
#                            (dunst's activation file is there: nothing may
#                            start it)
#   notify.sh no-bus CMD...  no session bus at all
# CMD learns which from SODREL_NOTIFICATION_SERVICE.
set -euo pipefail
mode=$1
shift
case "$mode" in
no-bus)
    exec env -u DBUS_SESSION_BUS_ADDRESS SODREL_NOTIFICATION_SERVICE=no-bus "$@"
    ;;
none)
    exec /usr/bin/dbus-run-session -- env SODREL_NOTIFICATION_SERVICE=none "$@"
    ;;
dunst)
    exec /usr/bin/xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/dbus-run-session -- "$0" --with-dunst "$@"
    ;;
--with-dunst)
    conf=$(mktemp -d)
    # Notifications stay until the test closes them; history keeps them.
    printf '[global]\n    history_length = 20\n[urgency_normal]\n    timeout = 0\n' >"$conf/dunstrc"
    /usr/bin/dunst -config "$conf/dunstrc" >"$conf/log" 2>&1 &
    dunst=$!
    trap 'kill $dunst 2>/dev/null || true; rm -rf "$conf"' EXIT
    for _ in $(seq 100); do
        /usr/bin/dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
            grep -q 'boolean true' && break
        sleep 0.05
    done
    SODREL_NOTIFICATION_SERVICE=dunst "$@" || { rc=$?; cat "$conf/log" >&2; exit $rc; }
    ;;
*)
    echo "usage: $0 dunst|none|no-bus CMD..." >&2
    exit 2
    ;;
esac
