#!/usr/bin/env bash
# shellcheck disable=SC2317
# (Its functions run from the EXIT trap are not unreachable.)
# Runs a Windows program under Wine and ends Wine's server afterwards, so
# nothing of the run outlives it:
#   tests/wine.sh PROGRAM.exe [ARGS...]
# Without WINEPREFIX set, the program gets a prefix of its own, removed once
# the server has ended. Run it inside the private test network
# (tests/labnet.sh).
#
# SODREL_WINE_TEMPLATES=DIR: such a prefix starts as a copy of a new prefix
# made once in DIR for each kind of program, instead of being made anew by
# Wine (which takes most of a short test's time). The copy is the prefix's
# own, so what a test changes in it stays with that test.
#
# SODREL_WINE_SECONDS=N: how long the program may run (600 s when unset,
# no limit when 0).
# One that runs longer is ended and the run fails, saying so: a program
# left waiting fails its run instead of holding the whole CI until its own
# limit.
#
# Exit 125: Wine's own server crashed (it fails an assertion of its own,
# now and then, under load). Such a run tells nothing of the program,
# whatever its exit status: a Wine program whose server has gone ends, all
# its threads with status 0, wherever it was; and a server that has failed
# an assertion may instead hang, with the program and Wine's services
# waiting for it for ever. The script starts the server itself, in the
# foreground, to know how it ended (one that ends by itself after its last
# program, or on `wineserver -k`, exits 0; one that crashes says so on its
# standard error and exits 1) and what it said: on a crash, what is left of
# the prefix is ended at once.
#
# Ending the server is two steps: `wineserver -k` only sends the signal, and
# the server still writes its registry files into the prefix while it shuts
# down. `wineserver -w` waits until it has gone; only then is the prefix
# still and safe to remove, or to hand to the next program.
set -uo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer on first start, and no debugger: a program
# that crashes ends (and its test fails) instead of waiting in winedbg. The
# caller may add overrides.
export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# Wine's loader for the program's kind: /usr/bin/wine prefers the 32-bit
# loader whenever wine32 is installed, even for a 64-bit program, and that
# loader cannot start where the kernel runs no 32-bit code.
case "$(file -b "$1")" in
PE32+*) kind=x86_64 loader=/usr/lib/wine/wine64 ;;
*) kind=x86 loader=/usr/lib/wine/wine ;;
esac
export WINELOADER=$loader

# link_fonts: the prefix's user-interface font (Tahoma, which its menu font
# "MS Shell Dlg" stands for) linked to the machine's CJK font, as every
# Windows links its own (FontLink\SystemLink: Tahoma and Segoe UI to
# Microsoft YaHei and SimSun). Without it Wine draws a menu's Chinese as
# empty boxes, which no Windows with its own fonts does.
link_fonts() {
    "$loader" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
        /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
}

# template DIR: a new prefix made in DIR by this kind's loader, once (a
# second caller waits for the first), its server ended.
template() {
    (
        flock 9
        [ -e "$1/system.reg" ] && exit 0
        rm -rf "$1" && mkdir -p "$1" || exit 1
        WINEPREFIX=$1 "$loader" wineboot -i >/dev/null 2>&1
        WINEPREFIX=$1 link_fonts
        WINEPREFIX=$1 timeout 60 wineserver -w
        [ -e "$1/system.reg" ] || { echo "wine.sh: no new prefix made in $1" >&2; exit 1; }
    ) 9>"$1.lock"
}

own_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX=$(mktemp -d)
    own_prefix=1
    if [ -n "${SODREL_WINE_TEMPLATES:-}" ]; then
        mkdir -p "$SODREL_WINE_TEMPLATES"
        if ! template "$SODREL_WINE_TEMPLATES/$kind" || ! cp -a "$SODREL_WINE_TEMPLATES/$kind/." "$WINEPREFIX/"; then
            rm -rf "$WINEPREFIX"
            exit 1
        fi
    fi
fi
export WINEPREFIX

# How long the server may take to go after -k.
END_SECONDS=60

program=
server=
server_log=
# This user's processes started with this WINEPREFIX: the prefix's server,
# its programs, its services.
# Read by the shell itself: a look at every process costs no process of
# its own (on a busy machine two per process made one look take a second).
prefix_processes() {
    local pid entry
    for pid in $(pgrep -u "$(id -u)" .); do
        {
            while IFS= read -r -d '' entry; do
                if [ "$entry" = "WINEPREFIX=$WINEPREFIX" ]; then
                    echo "$pid"
                    break
                fi
            done <"/proc/$pid/environ"
        } 2>/dev/null
    done
}
# server_crashed: true once the server has said that it crashed, or has
# ended other than with 0.
server_status=
server_crashed() {
    [ -n "$server_status" ] && [ "$server_status" -ne 0 ] && return 0
    [ -s "$server_log" ] && grep -qE "Assertion .* failed|wineserver crashed" "$server_log"
}
# end_crashed: ends every process of the prefix, the server too. A server
# that crashes while the prefix starts up leaves its services starting
# (services.exe, winedevice.exe, explorer.exe were seen to outlive a single
# sweep of kills): ended until two looks 0.1 s apart see none, for 5 s at
# most.
end_crashed() {
    echo "wine.sh: Wine's own server for $WINEPREFIX crashed while $program_name ran; this run tells nothing of it (exit 125)" >&2
    local pids quiet=0 until=$((SECONDS + 5))
    while [ "$SECONDS" -lt "$until" ]; do
        pids=$(prefix_processes)
        if [ -z "$pids" ]; then
            quiet=$((quiet + 1))
            [ "$quiet" -ge 2 ] && return 0
        else
            quiet=0
            # shellcheck disable=SC2086
            kill -KILL $pids 2>/dev/null
        fi
        sleep 0.1
    done
}
end_wine() {
    local rc=$?
    trap - EXIT TERM INT
    # A crashed server may hang, and its programs with it.
    if [ -n "$server" ] && server_crashed; then
        end_crashed
        rc=125
    fi
    [ -n "$program" ] && kill "$program" 2>/dev/null
    wineserver -k 2>/dev/null
    if ! timeout "$END_SECONDS" wineserver -w; then
        echo "wine.sh: Wine's server for $WINEPREFIX did not end within ${END_SECONDS} s" >&2
        [ "$rc" -eq 0 ] && rc=1
    fi
    [ -n "$program" ] && wait "$program" 2>/dev/null
    if [ -n "$server" ]; then
        if [ -z "$server_status" ]; then
            wait "$server"
            server_status=$?
        fi
        if [ "$rc" -ne 125 ] && server_crashed; then
            end_crashed
            rc=125
        fi
        cat "$server_log" >&2
        rm -f "$server_log"
    fi
    # A failure here (a full disk, a permission) shows with rm's reason.
    if [ -n "$own_prefix" ] && ! rm -rf "$WINEPREFIX"; then
        [ "$rc" -eq 0 ] && rc=1
    fi
    exit "$rc"
}
trap end_wine EXIT
# A caller that ends this script (tests/drive_sweep.sh when it is done with
# the window) ends the program and its server with it.
trap 'exit 143' TERM INT

program_name=$1
if [ -n "$own_prefix" ]; then
    server_log=$(mktemp)
    wineserver -f 2>"$server_log" &
    server=$!
fi

# A prefix made here without a template gets its fonts linked too.
[ -n "$own_prefix" ] && [ -z "${SODREL_WINE_TEMPLATES:-}" ] && link_fonts

# SODREL_WINE_DPI: the desktop's DPI (Wine's LogPixels), set in the prefix
# before the program starts; 96 when unset.
if [ -n "${SODREL_WINE_DPI:-}" ]; then
    "$loader" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$SODREL_WINE_DPI" /f >/dev/null
fi

# In the background, so that a signal is handled at once, not only after
# the program has ended. timeout passes a TERM from end_wine on.
limit=${SODREL_WINE_SECONDS:-600}
timeout --kill-after=10 "$limit" "$loader" "$@" &
program=$!
# The program's end, or the server's crash, looked for every 0.2 s.
rc=
while [ -z "$rc" ]; do
    if ! kill -0 "$program" 2>/dev/null; then
        wait "$program"
        rc=$?
    elif [ -n "$server" ] && [ -z "$server_status" ] && ! kill -0 "$server" 2>/dev/null; then
        wait "$server"
        server_status=$?
        server_crashed && exit 125
    elif [ -n "$server" ] && server_crashed; then
        exit 125
    else
        sleep 0.2
    fi
done
program=
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "wine.sh: $program_name did not end within $limit s: ended, and this run fails" >&2
fi
exit "$rc"
