#!/usr/bin/env bash
# The date a package or zip carries, as tools/source-date.sh finds it in
# each kind of tree a build may start from: a checkout, a release tarball
# (git archive), and a plain copy of the files; never the build's own
# output, never 0.
#   tests/test_source_date.sh TOOL
set -euo pipefail
tool=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
expect() { # WHAT WANT TREE
    local got
    got=$("$tool" "$3" 2>&1) || got="failed: $got"
    if [ "$got" = "$2" ]; then echo "ok: $1 ($got)"; else echo "FAILED: $1: want $2, got $got" >&2; failed=1; fi
}

# A checkout whose one commit is dated 2026-03-04 05:06:07 UTC, its files
# checked out later (now).
commit=1772600767
git init -q "$work/checkout"
cd "$work/checkout"
mkdir -p packaging src
printf '$Format:%%ct$\n' >packaging/source-date
printf 'packaging/source-date export-subst\n' >.gitattributes
echo 'int main() {}' >src/project1.cpp
git add -A
GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@localhost GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@localhost \
    GIT_AUTHOR_DATE="$commit +0000" GIT_COMMITTER_DATE="$commit +0000" git commit -q -m one
cd "$work"
expect "a checkout: the last commit's time" "$commit" checkout

mkdir tarball
git -C checkout archive HEAD | tar -x -C tarball
touch tarball/src/project1.cpp # a tarball need not keep its files' times
expect "a tarball: the commit's time it carries" "$commit" tarball

# Copies with no date of their own: the newest of their files', whatever a
# build has written since.
mkdir -p copy/src copy/build-package copy/dist
echo 'int main() {}' >copy/src/project1.cpp
touch -d @1700000000 copy/src/project1.cpp
echo 'older' >copy/LICENSE
touch -d @1600000000 copy/LICENSE
touch copy/build-package/sodrel.deb copy/dist/sodrel.zip
expect "a plain copy: its newest file, build output left out" 1700000000 copy
cp -r checkout/packaging copy/ # the export's placeholder, not filled in
touch -d @1650000000 copy/packaging/source-date
expect "a plain copy of a checkout's files: its newest file" 1700000000 copy

mkdir empty
expect "a tree of no files: no date" "failed: source-date: no file in $work/empty to take a date from" empty

exit "$failed"
