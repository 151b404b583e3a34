#!/usr/bin/env bash
# The command line's sweep against fping and nmap, as whole processes, side
# by side in one hyperfine run for each segment of the private test
# network (run it inside tests/labnet.sh):
#   bench/commandline.sh BIN_DIR
# the silent segment (nothing answers: the time-outs alone) and the lab (8
# of 254 answer). Then the command line's start-up (parsing, no sweep)
# against the window's, whose figure sodrel_bench prints. RUNS (10) runs of
# each, NMAP_RUNS (1) of nmap. Prints hyperfine's tables as Markdown.
set -euo pipefail
bin=$(cd "$1" && pwd)
runs=${RUNS:-10}
# hyperfine opens its export file afresh: a file of its own each time.
table=$(mktemp)
trap 'rm -f "$table"' EXIT
for segment in 203.0.113 192.0.2; do
    echo "### $segment.0/24"
    hyperfine --shell=none --warmup 1 --runs "$runs" --ignore-failure --style none \
        --export-markdown "$table" \
        -n "sodrel --sweep" "$bin/sodrel --sweep $segment --answered --no-history --no-names" \
        -n "sodrel --sweep --workers 254" "$bin/sodrel --sweep $segment --answered --no-history --no-names --workers 254" \
        -n "fping -g" "fping -q -a -g $segment.0/24" \
        -n "fping -g -t50 -r0" "fping -q -a -t50 -r0 -g $segment.0/24" >&2
    cat "$table"
    # nmap gives a silent segment minutes: one run of it.
    hyperfine --shell=none --runs "${NMAP_RUNS:-1}" --ignore-failure --style none --export-markdown "$table" \
        -n "nmap -sn" "nmap -sn -n $segment.0/24" >&2
    tail -n +3 "$table"
    echo
done
echo "### start-up"
hyperfine --shell=none --warmup 2 --runs "$runs" --style none --export-markdown "$table" \
    -n "sodrel --version" "$bin/sodrel --version" >&2
cat "$table"
