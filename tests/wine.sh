#!/usr/bin/env bash
# Runs a Windows program under Wine in a Wine prefix of its own, and ends
# Wine's server afterwards so nothing outlives the run:
#   tests/wine.sh PROGRAM.exe [ARGS...]
# Run it inside the private test network (tests/labnet.sh).
set -uo pipefail
export WINEPREFIX=${WINEPREFIX:-$(mktemp -d)}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer on first start; the caller may add overrides.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wine "$@"
rc=$?
wineserver -k 2>/dev/null || true
exit $rc
