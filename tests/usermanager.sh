#!/usr/bin/env bash
# Runs "$@" beside a systemd user manager of its own (Debian's systemd, the
# real one), for an ordinary user, in namespaces of its own: a PID
# namespace (the manager is gone with them), a mount namespace with a
# private /run and a cgroup tree of its own, and whatever network namespace
# this runs in. Nothing of the machine's own systemd is started or touched.
#
#   usermanager.sh CMD...
#
# CMD runs as root, with SODREL_TEST_UID and SODREL_TEST_HOME naming the
# user and a home of its own (its XDG_RUNTIME_DIR is /run/user/UID), and
# runs what that user runs with `setpriv` and that environment. A user
# manager needs a cgroup it may write: made under the machine's own cgroup2
# tree, which only root may. Where the caller is not root, this says so and
# exits 77 (skipped); the suite as root runs it.
set -euo pipefail
# Root of the machine itself: a user namespace's root (an ordinary user's
# suite runs in `unshare -rn`) maps no other user, and makes no cgroup.
if [ "$(id -u)" != 0 ] || ! grep -qE '^ *0 +0 +4294967295$' /proc/self/uid_map; then
    echo "usermanager.sh: a user manager needs a cgroup of its own, which only root can make here: skipped" >&2
    exit 77
fi
case "${1:-}" in
--inside)
    shift
    mount -t tmpfs -o mode=755 tmpfs /run
    # What sd_booted() looks for: this namespace's /run says systemd runs.
    mkdir -p /run/systemd/system "/run/user/$SODREL_TEST_UID"
    chown "$SODREL_TEST_UID:$SODREL_TEST_UID" "/run/user/$SODREL_TEST_UID"
    chmod 700 "/run/user/$SODREL_TEST_UID"
    mount -t cgroup2 none /sys/fs/cgroup
    export XDG_RUNTIME_DIR=/run/user/$SODREL_TEST_UID
    # The manager's environment is what its services get: a bare one, and
    # under a sanitizer the build's own options. Their suppressions are
    # copied where the user may read them (the build tree may be closed to
    # it), for the services and for "$@" alike.
    tools=()
    for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
        value=${!name:-}
        [ -z "$value" ] && continue
        if [[ $value =~ suppressions=([^:]+) ]]; then
            copy=$SODREL_TEST_HOME/.$name.supp
            cp "${BASH_REMATCH[1]}" "$copy"
            chown "$SODREL_TEST_UID:$SODREL_TEST_UID" "$copy"
            value=${value//${BASH_REMATCH[1]}/$copy}
        fi
        export "$name=$value"
        tools+=("$name=$value")
    done
    setpriv --reuid="$SODREL_TEST_UID" --regid="$SODREL_TEST_UID" --clear-groups \
        env -i HOME="$SODREL_TEST_HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" PATH=/usr/bin:/bin "${tools[@]}" \
        /lib/systemd/systemd --user >"$SODREL_TEST_HOME/.manager.log" 2>&1 &
    manager=$!
    for _ in $(seq 200); do
        [ -S "$XDG_RUNTIME_DIR/systemd/private" ] && break
        kill -0 $manager 2>/dev/null || break
        sleep 0.05
    done
    if [ ! -S "$XDG_RUNTIME_DIR/systemd/private" ]; then
        echo "usermanager.sh: the user manager did not start:" >&2
        cat "$SODREL_TEST_HOME/.manager.log" >&2
        exit 1
    fi
    rc=0
    "$@" || rc=$?
    kill $manager 2>/dev/null || true
    wait $manager 2>/dev/null || true
    exit $rc
    ;;
esac
# The cgroup tree: the machine's cgroup2 hierarchy, all of it (unified) or
# beside the v1 controllers (hybrid).
base=
for dir in /sys/fs/cgroup /sys/fs/cgroup/unified; do
    if [ "$(stat -f -c %T "$dir" 2>/dev/null)" = cgroup2fs ]; then
        base=$dir
        break
    fi
done
if [ -z "$base" ]; then
    echo "usermanager.sh: this machine has no cgroup2 tree" >&2
    exit 1
fi
uid=65534  # nobody: a user with no home, no groups and no rights
# Its home lies in /tmp itself: a run's own TMPDIR may be closed to other
# users (removed again below, however the run ends).
group="$base/sodrel-test-$$"
home=
# What it made goes, however it ends (a failing step included). The cgroup
# is empty once the PID namespace has ended: the manager's own groups
# inside first.
cleanup() {
    [ -d "$group" ] && find "$group" -depth -type d -exec rmdir {} \; 2>/dev/null
    [ -n "$home" ] && rm -rf "$home"
    return 0
}
trap cleanup EXIT
home=$(mktemp -d /tmp/sodrel-user-home.XXXXXX)
chown "$uid:$uid" "$home"
chmod 700 "$home"
mkdir "$group"
chown -R "$uid:$uid" "$group"
rc=0
SODREL_TEST_UID=$uid SODREL_TEST_HOME=$home bash -c '
    echo $$ >"$0/cgroup.procs"
    exec unshare -m -p -f --mount-proc -C "$1" --inside "${@:2}"' "$group" "$0" "$@" || rc=$?
exit $rc
