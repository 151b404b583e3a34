#!/usr/bin/env bash
# Checks the Debian package as a user's machine meets it:
#   tests/package_check.sh sodrel_VERSION_ARCH.deb
# lintian; an install that resolves every dependency (simulated); the file
# list; the desktop entry and metainfo validators; and the program run from
# the unpacked package inside the private test network, driven on a virtual
# display with synthetic input, sweeping the lab segment.
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "$1")
fail=0
check() { # DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; fail=1; fi
}

check "lintian reports no error and no warning" \
    lintian --fail-on error,warning --suppress-tags-from-file /dev/null "$deb"
lintian --info "$deb" || true

check "apt-get resolves every dependency" \
    sh -c "apt-get install --simulate -q '$deb' >/dev/null"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for f in /usr/bin/sodrel \
    "/usr/lib/$multiarch/sodrel/libicmp.so" \
    "/usr/lib/$multiarch/sodrel/libsodrel_platform.so" \
    /usr/share/applications/org.sodrel.Sodrel.desktop \
    /usr/share/metainfo/org.sodrel.Sodrel.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/sodrel.svg \
    /usr/share/icons/hicolor/16x16/apps/sodrel.png \
    /usr/share/icons/hicolor/256x256/apps/sodrel.png \
    /usr/share/man/man1/sodrel.1.gz \
    /usr/share/doc/sodrel/copyright; do
    check "the package holds $f" grep -qxF "$f" <<<"$files"
done
check "nothing in the public library directory" \
    sh -c "! grep -E '^/usr/lib/$multiarch/[^/]+\$' <<'LIST'
$files
LIST"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
check "desktop-file-validate passes" desktop-file-validate "$scratch/usr/share/applications/org.sodrel.Sodrel.desktop"
check "appstreamcli validate passes" appstreamcli validate --no-net \
    "$scratch/usr/share/metainfo/org.sodrel.Sodrel.metainfo.xml"
check "the echo library is not beside the program" test ! -e "$scratch/usr/bin/libicmp.so"

if [ "$(id -u)" -eq 0 ]; then unshare_net=(unshare -n); else unshare_net=(unshare -rn); fi
check "the unpacked program sweeps the lab segment" \
    "${unshare_net[@]}" -- tests/labnet.sh xvfb-run -a -s "-screen 0 1024x768x24" \
    tests/drive_sweep.sh 192.0.2 1,2,3,17,64,100,150,250 "$scratch/usr/bin/sodrel"

[ "$fail" -eq 0 ] && echo "package-check: all passed"
exit "$fail"
