#!/usr/bin/env bash
# Runs "$@" on a machine whose resolver is the test's own. Call it in a fresh
# mount namespace (`unshare -m`), inside the private test network:
#
#   /etc/hosts          names 192.0.2.17 printer.lab and 198.18.7.20
#                       quiet.lab, nothing else of the test network
#   /etc/resolv.conf    one name server, 203.0.113.53, in the silent segment:
#                       it never answers (the resolver gives up after 3 s)
#   /etc/nsswitch.conf  hosts: files, then dns
#   SODREL_READONLY_DIR a directory mounted read-only, holding results.csv
#                       ("old results")
#
#   names.sh CMD...
set -euo pipefail
mount --make-rprivate /
work=$(mktemp -d)
trap 'umount "$work/readonly" 2>/dev/null || true; rm -rf "$work"' EXIT

printf '127.0.0.1\tlocalhost\n192.0.2.17\tprinter.lab\n198.18.7.20\tquiet.lab\n' >"$work/hosts"
printf 'nameserver 203.0.113.53\noptions timeout:3 attempts:1\n' >"$work/resolv.conf"
printf 'hosts: files dns\n' >"$work/nsswitch.conf"
for f in hosts resolv.conf nsswitch.conf; do
    mount --bind "$work/$f" "/etc/$f"
done

mkdir "$work/readonly"
printf 'old results\n' >"$work/readonly/results.csv"
mount --bind "$work/readonly" "$work/readonly"
mount -o remount,bind,ro "$work/readonly"
export SODREL_READONLY_DIR=$work/readonly

"$@"
