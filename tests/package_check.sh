#!/usr/bin/env bash
# Checks the Debian package as a user's machine meets it:
#   tests/package_check.sh sodrel_VERSION_ARCH.deb
# lintian; an install that resolves every dependency
# (simulated); the file list; the desktop entry and metainfo validators; no
# test seam in any shipped binary; the maintainer script's handling of the
# ICMP socket setting; and the program run from the unpacked package inside
# the private test network as an ordinary user, driven on a virtual display
# with synthetic input: refused ICMP sockets with the kernel's default
# setting, and a sweep of the lab segment with the package's setting applied.
set -euo pipefail
cd "$(dirname "$0")/.."
PATH=$PATH:/usr/sbin:/sbin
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
dropin=/usr/lib/sysctl.d/10-sodrel-ping-group-range.conf
for f in /usr/bin/sodrel "$dropin" \
    "/usr/lib/$multiarch/sodrel/libicmp.so" \
    "/usr/lib/$multiarch/sodrel/libsodrel_services.so" \
    /usr/share/applications/org.sodrel.Sodrel.desktop \
    /usr/share/metainfo/org.sodrel.Sodrel.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/sodrel.svg \
    /usr/share/icons/hicolor/16x16/apps/sodrel.png \
    /usr/share/icons/hicolor/256x256/apps/sodrel.png \
    /usr/share/man/man1/sodrel.1.gz \
    /usr/share/bash-completion/completions/sodrel \
    /usr/lib/systemd/user/sodrel-watch@.service \
    /usr/lib/systemd/user/sodrel-watch-5@.timer \
    /usr/lib/systemd/user/sodrel-watch-15@.timer \
    /usr/lib/systemd/user/sodrel-watch-60@.timer \
    /usr/share/doc/sodrel/copyright; do
    check "the package holds $f" grep -qxF "$f" <<<"$files"
done
check "nothing in the public library directory" \
    sh -c "! grep -E '^/usr/lib/$multiarch/[^/]+\$' <<'LIST'
$files
LIST"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Readable by the ordinary user the program runs as below.
chmod 755 "$scratch"
dpkg-deb -x "$deb" "$scratch"
dpkg-deb -e "$deb" "$scratch/DEBIAN"
check "desktop-file-validate passes" desktop-file-validate "$scratch/usr/share/applications/org.sodrel.Sodrel.desktop"
check "appstreamcli validate passes" appstreamcli validate --no-net \
    "$scratch/usr/share/metainfo/org.sodrel.Sodrel.metainfo.xml"
check "the echo library is not beside the program" test ! -e "$scratch/usr/bin/libicmp.so"
# What the watch compares with its own command before it enables them.
check "the watch's service runs the installed program" grep -qxF "ExecStart=/usr/bin/sodrel --sweep %i --scheduled" \
    "$scratch/usr/lib/systemd/user/sodrel-watch@.service"

# No test seam in any shipped binary: none of them defines a symbol of the
# tests' seams (win::testing::..., win::seams::...) in what it exports.
seam_symbols() { # FILE: the seam symbols FILE exports, one a line
    nm -D --defined-only "$1" | c++filt | grep -E ' win::(testing|seams)::' || true
}
# The check itself, on a library that does export one: it must see it.
cat >"$scratch/seam.cpp" <<'CPP'
namespace win::testing { __attribute__((visibility("default"))) void SetHostName() {} }
CPP
g++ -shared -fPIC -o "$scratch/libseam.so" "$scratch/seam.cpp"
check "the seam check sees a seam where there is one" test -n "$(seam_symbols "$scratch/libseam.so")"
rm "$scratch/seam.cpp" "$scratch/libseam.so"
binaries=$(find "$scratch" -type f -exec sh -c 'file -b "$1" | grep -q "^ELF"' _ {} \; -print | sort)
check "the package ships binaries: $(echo "$binaries" | sed "s|$scratch||" | tr '\n' ' ')" test -n "$binaries"
for b in $binaries; do
    check "no test seam in ${b#"$scratch"} (nm -D)" test -z "$(seam_symbols "$b")"
done

# The maintainer script, in network namespaces of its own (the setting is
# per namespace: the machine's stays as it is), with the package's sysctl.d
# file in place in a mount namespace of its own.
# postinst_case BEFORE EXPECTED [ro]: the value before, the value after;
# "ro" makes /proc/sys read-only. The install must succeed every time.
postinst_case() {
    unshare -n -m -- sh -ec '
        mount --make-rprivate /
        mount -t tmpfs tmpfs /usr/lib/sysctl.d
        cp "$1/usr/lib/sysctl.d/"* /usr/lib/sysctl.d/
        echo "$2" >/proc/sys/net/ipv4/ping_group_range
        if [ "$4" = ro ]; then mount --bind /proc/sys /proc/sys; mount -o remount,bind,ro /proc/sys; fi
        "$1/DEBIAN/postinst" configure
        after=$(tr -s "\t " " " </proc/sys/net/ipv4/ping_group_range)
        echo "  before \"$2\", after \"$after\""
        [ "$after" = "$3" ]' postinst_case "$scratch" "$@"
}
check "postinst opens the kernel's closed default" postinst_case "1 0" "0 2147483647"
check "postinst keeps an administrator's value" postinst_case "100 100" "100 100"
check "postinst does not fail on a read-only /proc/sys" postinst_case "1 0" "1 0" ro

# The program as an ordinary user runs it (nobody, no capabilities), on a
# virtual display in the private test network.
# The driver with the window manager it runs beside, where the user reads them.
cp tests/drive_sweep.sh tests/window_manager.sh "$scratch/"
mkdir -m 700 "$scratch/home"
chown 65534:65534 "$scratch/home"
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all
    env HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/home"
    xvfb-run -a -s "-screen 0 1024x768x24" "$scratch/drive_sweep.sh" 192.0.2)
# in_lab SETTING CMD...: CMD in the private test network whose
# ping_group_range is first the kernel's default "1 0", then, with SETTING
# "dropin", the package's sysctl.d file applied as a boot applies it.
in_lab() {
    unshare -n -- tests/labnet.sh sh -ec '
        echo "1 0" >/proc/sys/net/ipv4/ping_group_range
        if [ "$1" = dropin ]; then sysctl -q -p "$2"; fi
        shift 2
        exec "$@"' in_lab "$1" "$scratch$dropin" "${@:2}"
}
if [ "$(id -u)" -eq 0 ]; then
    refusal='Unable to get ping handle. This system lets none of your groups (your group is 65534) send ICMP echo requests, since net.ipv4.ping_group_range is "1 0"; open it with: sudo sysctl -w net.ipv4.ping_group_range="0 2147483647".'
    check "as an ordinary user with the kernel's default, Ping names the cause and the remedy" \
        in_lab "1 0" env REFUSAL="$refusal" "${as_user[@]}" refused "$scratch/usr/bin/sodrel"
    check "as an ordinary user with the package's setting, the unpacked program sweeps the lab segment" \
        in_lab dropin "${as_user[@]}" 1,2,3,17,64,100,150,250 "$scratch/usr/bin/sodrel"
    # The command line as a scheduler starts it: a bare environment, no
    # display, no terminal.
    as_scheduled=(setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all --bounding-set=-all
        env -i PATH=/usr/bin:/bin HOME="$scratch/home" "$scratch/usr/bin/sodrel" --sweep 192.0.2 --answered)
    scheduled_lab() { [ "$(in_lab dropin "${as_scheduled[@]}" </dev/null)" = "$(printf '192.0.2.%s\n' 1 2 3 17 64 100 150 250)" ]; }
    scheduled_refusal() {
        local err rc
        err=$(in_lab "1 0" "${as_scheduled[@]}" </dev/null 2>&1 >/dev/null)
        rc=$?
        echo "  exit $rc: $err"
        # The box adds the full stop; the line does not.
        [ "$rc" -eq 3 ] && [ "$err" = "sodrel: ${refusal%.}" ]
    }
    check "as a scheduled ordinary user's command, the unpacked program's command line sweeps the lab segment" \
        scheduled_lab
    check "as a scheduled ordinary user's command with the kernel's default, it ends with 3 and says why" \
        scheduled_refusal
else
    echo "skipped: the ordinary-user runs of the program need root to become another user"
    check "the unpacked program sweeps the lab segment" \
        unshare -rn -- tests/labnet.sh xvfb-run -a -s "-screen 0 1024x768x24" \
        tests/drive_sweep.sh 192.0.2 1,2,3,17,64,100,150,250 "$scratch/usr/bin/sodrel"
fi

[ "$fail" -eq 0 ] && echo "package-check: all passed"
exit "$fail"
