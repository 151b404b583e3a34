#!/usr/bin/env bash
# Prints the time, in seconds since 1970, that every time stamp of a
# package or zip made from this tree carries (SOURCE_DATE_EPOCH), so that one
# source gives the same bytes wherever and whenever it is built:
#   - in a git checkout: the last commit's time;
#   - in a tree exported by `git archive` (a release tarball): the same
#     time, which the export writes into packaging/source-date
#     (export-subst, see .gitattributes);
#   - in any other copy: the newest time of its files, build output left
#     out (a tarball made otherwise keeps its files' times).
#
#   tools/source-date.sh [TREE]
set -euo pipefail
tree=${1:-$(dirname "$0")/..}
cd "$tree"

if [ -e .git ] && when=$(git log -1 --format=%ct 2>/dev/null) && [ -n "$when" ]; then
    echo "$when"
    exit 0
fi
{ read -r when <packaging/source-date; } 2>/dev/null || when=
if [[ "$when" =~ ^[0-9]+$ ]]; then
    echo "$when"
    exit 0
fi
# What the build writes (build*/, dist/, as .gitignore names them) is newer
# than the source and is not part of it.
when=$(find . \( -name .git -o -path './build*' -o -path ./dist -o -path ./.cache \) -prune \
    -o -type f -printf '%T@\n' | sort -n | tail -n 1)
when=${when%.*}
if ! [[ "$when" =~ ^[0-9]+$ ]]; then
    echo "source-date: no file in $PWD to take a date from" >&2
    exit 1
fi
echo "$when"
