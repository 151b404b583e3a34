#!/usr/bin/env bash
# Sodrel's one entry point for set-up, build, run and test.
#
#   ./build.sh run     install what is missing, build, start the window
#   ./build.sh test    install what is missing, build, run the whole suite
#                      inside a private network namespace
#
# test, asan and tsan take a second word, build: they build their tree and
# stop there, and the same mode run again later runs the tests on it.
#
# Further modes: windows (the Windows program, cross-compiled with
# mingw-w64 for 32-bit and 64-bit Windows, packed in
# dist/sodrel-windows-x86.zip and dist/sodrel-windows-x86_64.zip),
# windows-test (both, built twice to prove them reproducible, and their
# tests under Wine in the private network), package (the Debian
# package, in build-package/package/),
# package-check (build it, then lint, install-simulate and run it unpacked
# in the private network), asan (suite under ASan+UBSan), tsan (sweep and
# echo tests under TSan), fuzz [SECONDS] (libFuzzer targets), lint
# (clang-tidy, cppcheck, clang-format), bench (the benchmarks in the private
# network, a few minutes), longrun (the repeat for hours, about 50 minutes).
set -euo pipefail
cd "$(dirname "$0")"

# Debian 12 packages: what building and running need, and what testing adds.
RUN_PACKAGES=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev libsqlite3-dev libcli11-dev nlohmann-json3-dev
    fonts-wqy-microhei
    iputils-ping xterm xdg-utils openssh-client
)
PACKAGE_PACKAGES=(file dpkg-dev)
TEST_PACKAGES=(
    libgtest-dev libgmock-dev
    python3 git iproute2 util-linux procps locales unicode-data
    xvfb xauth xdotool imagemagick
    at-spi2-core python3-pyatspi dbus-daemon openbox x11-utils
    clang libclang-rt-14-dev
    clang-tidy clang-format cppcheck
    lintian desktop-file-utils appstream
    avahi-daemon samba dnsmasq-base nftables openssh-server openssl libuid-wrapper
    dunst dbus-bin systemd tzdata
)

# What the benchmarks compare the command line with (./build.sh bench only).
BENCH_PACKAGES=(hyperfine fping nmap)

missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

# install_packages PACKAGE...: those of them not installed yet.
install_packages() {
    local missing
    missing=$(missing_packages "$@" | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y $missing" >&2
        exit 1
    fi
    echo "Installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # Daemons the tests start in namespaces of their own (avahi-daemon,
    # nmbd) must not start as the machine's services on install.
    local guard=
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        guard=/usr/sbin/policy-rc.d
        printf '#!/bin/sh\nexit 101\n' >"$guard"
        chmod 755 "$guard"
    fi
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing || { [ -z "$guard" ] || rm -f "$guard"; exit 1; }
    [ -z "$guard" ] || rm -f "$guard"
}

WINDOWS_PACKAGES=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest python3 zip wine wine64
    dpkg-dev tcl libsqlite3-0 libcli11-dev nlohmann-json3-dev)

# sqlite_source: the SQLite the Windows program links, as one C file and its
# header in build-sqlite/amalgamation/, made from Debian's own sqlite3 source
# package of the version this system's libsqlite3-0 is (Debian's patches
# applied), by that package's own build. apt fetches it through a private
# list of the machine's Debian entries as deb-src (tools/debian-source-list.py)
# and private state and cache directories: apt's own configuration and
# lists are untouched, and an ordinary user may run it. Kept for later
# builds; none of it is part of this tree.
sqlite_source() {
    local dir=$PWD/build-sqlite version
    [ -s "$dir/amalgamation/sqlite3.c" ] && return 0
    version=$(dpkg-query -W -f='${source:Version}' libsqlite3-0)
    rm -rf "$dir/apt" "$dir/source" "$dir/amalgamation"
    mkdir -p "$dir/apt/parts" "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/download"
    python3 -B tools/debian-source-list.py >"$dir/apt/parts/debian.sources"
    local apt=(-q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/apt/parts"
        -o Dir::State::Lists="$dir/apt/lists" -o Dir::Cache="$dir/apt/cache" -o Debug::NoLocking=true
        -o APT::Sandbox::User="$(id -un)")
    if ! ls "$dir/download/sqlite3_$version.dsc" >/dev/null 2>&1; then
        apt-get "${apt[@]}" update >/dev/null
        (cd "$dir/download" && apt-get "${apt[@]}" source --download-only "sqlite3=$version" >/dev/null)
    fi
    # apt checked every file against the signed release's index; dpkg-source
    # checks them against the .dsc, and says it has no key for the .dsc's
    # own signature (Debian's keyring is not installed), which is expected.
    dpkg-source -x "$dir/download/sqlite3_$version.dsc" "$dir/source" >/dev/null
    mkdir -p "$dir/amalgamation"
    (cd "$dir/amalgamation" && "$dir/source/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
    echo "SQLite $version for Windows: $dir/amalgamation/sqlite3.c"
}

# sqlite_library ARCH: that SQLite compiled once for Windows on ARCH (x86,
# x86_64), as the program's build would compile it, in
# build-sqlite/ARCH/libsodrel_sqlite3.a: every later build of either
# program links it. Kept, like the amalgamation, under a lock (two builds
# may ask at once).
sqlite_library() {
    local arch=$1 triplet lib=$PWD/build-sqlite/$1/libsodrel_sqlite3.a
    sqlite_source
    mkdir -p build-sqlite
    (
        flock 9
        [ -s "$lib" ] && exit 0
        case "$arch" in
        x86) triplet=i686 ;;
        x86_64) triplet=x86_64 ;;
        esac
        rm -rf "build-sqlite/build-$arch" "build-sqlite/$arch"
        cmake -S cmake/sqlite -B "build-sqlite/build-$arch" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-$triplet.cmake" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-ffile-prefix-map=$PWD=." \
            -DSODREL_SQLITE_SOURCE="$PWD/build-sqlite/amalgamation" >/dev/null
        cmake --build "build-sqlite/build-$arch" >/dev/null
        mkdir -p "build-sqlite/$arch"
        cp "build-sqlite/build-$arch/libsodrel_sqlite3.a" "$lib"
    ) 9>"build-sqlite/$arch.lock"
}

# Wine for 32-bit programs: Debian's wine32, from the i386 architecture.
install_wine32() {
    dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed" && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo dpkg --add-architecture i386 && sudo apt-get update && sudo apt-get install -y wine32:i386" >&2
        exit 1
    fi
    dpkg --add-architecture i386
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends wine32:i386
}

install_test_packages() { install_packages "${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}"; }

# configure_and_build_targets DIR "TARGETS" [cmake options...]
# Optimised as released, with line tables only (-g1: a backtrace and every
# sanitizer's report name file and line), which halves the time of a
# compile against full debugging information (-g).
configure_and_build_targets() {
    local dir=$1 targets=$2
    shift 2
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
        "$@" >/dev/null
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$(nproc)" --target $targets
}

# configure_and_build DIR [cmake options...]: every target.
configure_and_build() {
    local dir=$1
    shift
    configure_and_build_targets "$dir" all "$@"
}

# each_core CMD...: CMD FILE for each file named on the standard input, as
# many at once as there are cores; fails when any of them fails.
each_core() {
    xargs -r -n 1 -P "$(nproc)" "$@"
}

# fuzz_target SECONDS SCRATCH NAME: the libFuzzer target fuzz_NAME of
# build-fuzz/ for SECONDS over its corpus (new inputs to SCRATCH/NAME), in
# the private network; its last lines, and a failure kept in fuzz/.
fuzz_target() {
    local out rc=0
    mkdir -p "$2/$3"
    out=$(in_private_net "build-fuzz/bin/fuzz_$3" -max_total_time="$1" -max_len=12000 \
        -artifact_prefix="$PWD/fuzz/" "$2/$3" "fuzz/corpus/$3" 2>&1) || rc=$?
    printf '%s\n' "$out" | grep -v 'OpenType' | tail -n 3 | sed "s/^/fuzz_$3: /"
    [ "$rc" -eq 0 ] || { echo "fuzz_$3 found a failure: see fuzz/crash-*" >&2; return 1; }
}

# in_private_net CMD...: run CMD inside a new network namespace with the
# test network of tests/labnet.sh. No packet of it can leave the machine.
in_private_net() {
    if [ "$(id -u)" -eq 0 ]; then
        unshare -n -- tests/labnet.sh "$@"
    else
        unshare -rn -- tests/labnet.sh "$@"
    fi
}

# private_locale NAME: the glibc locale NAME.UTF-8 (zh_CN, say), compiled
# from Debian's locale sources into build-locale/ (an ordinary user may), for
# a program started with LOCPATH=$PWD/build-locale.
private_locale() {
    [ -e "build-locale/$1.UTF-8/LC_CTYPE" ] && return 0
    mkdir -p build-locale
    localedef -i "$1" -f UTF-8 "build-locale/$1.UTF-8"
}

# SOURCE_DATE_EPOCH: the time every time stamp of a package or zip carries
# (reproducible builds); tools/source-date.sh says where it comes from, in
# a checkout and in a release tarball alike.
source_date_epoch() {
    export SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(tools/source-date.sh)}
}

# export_tree DIR: this tree as a release tarball of it holds it, unpacked in
# DIR: `git archive` of a commit of the files as they are now (tracked and
# new, not ignored), dated as HEAD, so that with nothing changed it is
# exactly the tarball of HEAD: no .git, every file dated at the commit,
# packaging/source-date filled in.
export_tree() {
    local index tree date commit
    index=$(mktemp)
    cp "$(git rev-parse --git-path index)" "$index"
    GIT_INDEX_FILE=$index git add -A
    tree=$(GIT_INDEX_FILE=$index git write-tree)
    rm -f "$index"
    date=$(git log -1 --format='%ct +0000')
    commit=$(GIT_AUTHOR_NAME=export GIT_AUTHOR_EMAIL=export@localhost GIT_AUTHOR_DATE=$date \
        GIT_COMMITTER_NAME=export GIT_COMMITTER_EMAIL=export@localhost GIT_COMMITTER_DATE=$date \
        git commit-tree "$tree" -p HEAD -m "export")
    git archive "$commit" | tar -x -C "$1"
}

# in_checkout: whether this tree is a git checkout. A release tarball has no
# .git: it already is the tree to check, and has no other to compare with.
in_checkout() { [ -e .git ] && command -v git >/dev/null; }

# same_bytes WHAT CHECKOUT'S TARBALL'S: the checkout's build of WHAT and the
# tarball's are the same bytes.
same_bytes() {
    if ! cmp "$2" "$3"; then
        echo "$1 from the checkout and from a tarball differ" >&2
        exit 1
    fi
    echo "$1: reproducible from a tarball, sha256 $(sha256sum <"$2" | cut -c1-64)"
}

# run_in_tarball DIR MODE: the whole of MODE, run in a release tarball of
# this tree unpacked in DIR, taking the date it carries: every mode is seen
# to work with no .git. DIR is removed when this script ends.
run_in_tarball() {
    # shellcheck disable=SC2064
    trap "rm -rf '$1'" EXIT
    export_tree "$1"
    # The source packages this tree has fetched already (the same bytes apt
    # would fetch again), and the SQLite made of them and compiled for
    # Windows (the same bytes their build would make again).
    local made
    for made in download amalgamation x86 x86_64; do
        [ -d "build-sqlite/$made" ] || continue
        mkdir -p "$1/build-sqlite"
        cp -r "build-sqlite/$made" "$1/build-sqlite/"
    done
    (cd "$1" && env -u SOURCE_DATE_EPOCH ./build.sh "$2")
}

# build_windows_programs: both programs, without their tests.
build_windows_programs() {
    build_windows x86 OFF
    build_windows x86_64 OFF
}

# build_windows_programs_then MARKER: build_windows_programs, then MARKER
# made, however the build ended (its status is the build's).
build_windows_programs_then() {
    local rc=0
    build_windows_programs || rc=$?
    touch "$1"
    return "$rc"
}

# in_background LOG FUNCTION ARGS...: FUNCTION ARGS in the background at the
# lowest priority, its output in LOG (its pid in background): a build that
# soaks up what the tests running meanwhile leave of the processors, never
# taking it from them.
in_background() {
    local log=$1
    shift
    (
        renice -n 19 -p "$BASHPID" >/dev/null
        "$@"
    ) >"$log" 2>&1 &
    background=$!
}

# background_done LOG: waits for that job; its output, and its failure.
background_done() {
    local rc=0
    wait "$background" || rc=$?
    cat "$1"
    rm -f "$1"
    return "$rc"
}

# no_checkout_note MODE: why MODE compares no other build with this one.
no_checkout_note() {
    echo "$1: no git checkout here (a release tarball): this tree is the one checked; comparing a checkout's build with a tarball's is skipped"
}

# The Debian package, built with Debian's hardening flags and no test code.
# Reproducible: the same commit gives the same bytes in any directory at any
# time (the build directory's path is mapped away by dpkg-buildflags, and the
# binaries are linked with their install RPATH, so no build path enters
# their build IDs).
build_package() {
    # From nothing: what a build left (the resources' compiled time stamps
    # among it) must not outlive a change of SOURCE_DATE_EPOCH.
    rm -rf build-package
    source_date_epoch
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    # The package's files are stripped (no debug package is made): debugging
    # information would be compiled only to be thrown away, at a quarter of
    # the compile's time. The same code either way.
    export DEB_CXXFLAGS_MAINT_STRIP=-g
    local cxxflags ldflags
    cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    ldflags=$(dpkg-buildflags --get LDFLAGS)
    cmake -S . -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
        -DBUILD_TESTING=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON \
        -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >/dev/null
    cmake --build build-package -j "$(nproc)"
    (cd build-package && cpack -G DEB >/dev/null)
}

# build_windows ARCH ON|OFF [DIR]: the Windows program cross-compiled with
# mingw-w64 for ARCH (x86: i686, the 32-bit build; x86_64), with its tests
# when ON, in DIR (build-windows-ARCH), and dist/sodrel-windows-ARCH.zip.
# Reproducible: no link time stamp, the build path mapped away, the zip's
# entries in a fixed order with the last commit's time.
build_windows() {
    local arch=$1 triplet build=${3:-build-windows-$1}
    case "$arch" in
    x86) triplet=i686 ;;
    x86_64) triplet=x86_64 ;;
    esac
    source_date_epoch
    sqlite_library "$arch"
    cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw-w64-$triplet.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="$2" -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$PWD=." \
        -DCMAKE_C_FLAGS="-ffile-prefix-map=$PWD=." -DSODREL_SQLITE_SOURCE="$PWD/build-sqlite/amalgamation" \
        -DSODREL_SQLITE_LIBRARY="$PWD/build-sqlite/$arch/libsodrel_sqlite3.a" >/dev/null
    cmake --build "$build" -j "$(nproc)"
    local name=sodrel-windows-$arch
    local dir=dist/$name
    rm -rf "$dir" "$dir.zip"
    mkdir -p "$dir"
    "$triplet-w64-mingw32-strip" -o "$dir/sodrel.exe" "$build/bin/sodrel.exe"
    "$triplet-w64-mingw32-strip" -o "$dir/sodrel.com" "$build/bin/sodrel.com"
    cp LICENSE "$dir/LICENSE.txt"
    cp packaging/windows/README.txt "$dir/README.txt"
    find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    (cd dist && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$name.zip")
    echo "dist/$name.zip"
}

# WINE_TESTS: the Windows tests under Wine, the longest first (each takes
# some 5 to 80 s here), run two at once; wine_test runs one of them.
WINE_TESTS=(history sweep commandline changes drive_150 window drive host_detail threads window_150
    accessible window_win32 sweep_150 echo_client echo_setup console timeline_picture history_windows_150 menu_150)
# WINE_TESTS_ALONE: those run with no other beside them, as they check what
# is found within a deadline shorter than a busy Wine may take to pass an
# answer on (what each host offers: 500 ms; names) or count every packet.
WINE_TESTS_ALONE=(services services_counted lan_names)

# wine_test ARCH NAME: the Windows test NAME of build-windows-ARCH under Wine
# in a private test network of its own; the zipped program (drive, drive_150)
# driven through a sweep. One that needs a display gets one of its own,
# numbered from JOB_SLOT (see per_core), so that tests side by side never
# race for the same one.
wine_test() {
    local bin=build-windows-$1/bin exe=$PWD/dist/sodrel-windows-$1/sodrel.exe
    local x=(xvfb-run -n $((100 + 10 * ${JOB_SLOT:-0})) -a -s "-screen 0 1024x768x24")
    case "$2" in
    threads) in_private_net tests/wine.sh "$bin/test_threads.exe" ;;
    console) in_private_net tests/wine.sh "$bin/test_console_win32.exe" ;;
    echo_client) in_private_net tests/wine.sh "$bin/test_echo_client_win32.exe" --gtest_filter=-*SetUp* ;;
    # Wine loads its built-in icmp.dll even when asked for a file by its
    # full path; the set-up failures need the stand-ins loaded instead.
    echo_setup)
        WINEDLLOVERRIDES="icmp=n,b" in_private_net tests/wine.sh "$bin/test_echo_client_win32.exe" \
            --gtest_filter=*SetUp*
        ;;
    # The window, the address plan and whole sweeps: the same tests as on
    # Linux, through the Win32 back-end.
    window | window_win32 | sweep | host_detail | changes | timeline_picture)
        in_private_net "${x[@]}" tests/wine.sh "$bin/test_$2.exe"
        ;;
    # Its windows beside the main one, shown and hidden, as on a desktop.
    history) in_private_net "${x[@]}" tests/window_manager.sh tests/wine.sh "$bin/test_history.exe" ;;
    accessible) in_private_net "${x[@]}" tests/wine.sh "$bin/test_accessible_win32.exe" ;;
    # Names from the LAN's own responders, through Winsock, packets counted:
    # on a Chinese desktop, whose OEM code page (936) NetBIOS names come in.
    lan_names)
        in_private_net unshare -m tests/lanhosts.sh --counts wine \
            "${x[@]}" env LOCPATH="$PWD/build-locale" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 \
            tests/wine.sh "$bin/test_lan_names.exe"
        ;;
    # What each host offers, from real servers on the link segment: the
    # counted sweep alone, then the actions and the wake-up packet.
    services_counted)
        in_private_net unshare -m tests/servicehosts.sh --counts wine \
            "${x[@]}" tests/wine.sh "$bin/test_services.exe" --gtest_filter=*EachHostShowsWhatItOffers*
        ;;
    services)
        in_private_net unshare -m tests/servicehosts.sh \
            "${x[@]}" tests/wine.sh "$bin/test_services.exe" --gtest_filter=-*EachHostShowsWhatItOffers*
        ;;
    # The window on a 144-DPI desktop (150 %): its layout, and a sweep.
    window_150)
        SODREL_WINE_DPI=144 SODREL_EXPECT_DPI=144 in_private_net "${x[@]}" \
            tests/wine.sh "$bin/test_window.exe" --gtest_filter=*Layout*:*Grid*
        ;;
    sweep_150) SODREL_WINE_DPI=144 in_private_net "${x[@]}" tests/wine.sh "$bin/test_sweep.exe" --gtest_filter=*LabSegment* ;;
    # The menus' Chinese, drawn by the system's menu font, at 150 %.
    menu_150)
        SODREL_WINE_DPI=144 in_private_net "${x[@]}" tests/wine.sh "$bin/test_window_win32.exe" \
            --gtest_filter=*TheTileMenuDrawsItsChinese*
        ;;
    history_windows_150)
        SODREL_WINE_DPI=144 SODREL_EXPECT_SCALE=1.5 in_private_net "${x[@]}" tests/window_manager.sh tests/wine.sh \
            "$bin/test_history.exe" --gtest_filter=HistoryWindows.*
        ;;
    # The program as a user meets it: started from the zip's copy, driven
    # with key presses and clicks, read off the screen; at 100 % and 150 %.
    drive) in_private_net "${x[@]}" tests/drive_sweep.sh 192.0.2 1,2,3,17,64,100,150,250 tests/wine.sh "$exe" ;;
    drive_150)
        SODREL_WINE_DPI=144 SCALE=150 in_private_net "${x[@]}" \
            tests/drive_sweep.sh 192.0.2 1,2,3,17,64,100,150,250 tests/wine.sh "$exe"
        ;;
    # The command line, as scripts and the task scheduler run the zip's
    # programs: no display, output redirected, exit status read.
    commandline) in_private_net tests/homenet.sh tests/wine_commandline.sh "$(dirname "$exe")" ;;
    # tests/wine.sh itself, on Wine's own ping (one architecture is
    # enough): a program past its time limit (3 s of a 40 s ping) is ended
    # and fails its run; one whose Wine server crashes is ended at once,
    # and its run says so (exit 125, which runs a test again).
    wine_script)
        if SODREL_WINE_SECONDS=3 in_private_net tests/wine.sh \
            /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/ping.exe -n 40 127.0.0.1 >/dev/null; then
            echo "wine_test: a program past its time limit passed its run" >&2
            return 1
        fi
        echo "ok: a program past its time limit fails its run"
        if ! in_private_net tests/wine_server_death.sh; then
            echo "wine_test: a program whose Wine server crashed was not ended at once with exit 125" >&2
            return 1
        fi
        echo "ok: a program whose Wine server crashes is ended at once, and says so"
        ;;
    *)
        echo "wine_test: no test named $2" >&2
        return 2
        ;;
    esac
}

# wine_arch_test "ARCH NAME": wine_test ARCH NAME, for per_core.
# A run whose Wine server crashed under it (tests/wine.sh's exit 125) tells
# nothing of the program: it runs again, saying so. A test that starts many
# programs (the command line's, some twenty) meets Wine 8's crash more often
# than others, once two runs in a row (CI, 2027-01-02): three crashed runs
# in a row are a failure.
wine_arch_test() {
    local rc=0 run
    wine_test "${1%% *}" "${1#* }" || rc=$?
    for run in 2 3; do
        [ "$rc" -eq 125 ] || break
        echo "== $1: Wine's own server crashed under the program; run $run of 3"
        rc=0
        wine_test "${1%% *}" "${1#* }" || rc=$?
    done
    return "$rc"
}

# per_core FUNCTION ITEM...: FUNCTION ITEM for each ITEM, in the order
# given, as many at once as there are cores, or PER_CORE_SLOTS (JOB_SLOT,
# from 0, tells each which turn it runs in). Each one's output is shown
# whole when it ends, under a line with its time and result. Fails when any
# failed; the others still run to their end.
per_core() {
    local fn=$1 slots=${PER_CORE_SLOTS:-$(nproc)} jobs=0 n=0 rc=0 item pid status slot dir
    shift
    dir=$(mktemp -d)
    local -A slot_of=() item_of=() start_of=() log_of=()
    local -a free=()
    for ((slot = slots - 1; slot >= 0; slot--)); do free+=("$slot"); done
    for item in "$@" ""; do
        # A slot for the next item, or, after the last, every job's end.
        while { [ -n "$item" ] && [ "$jobs" -ge "$slots" ]; } || { [ -z "$item" ] && [ "$jobs" -gt 0 ]; }; do
            status=0
            # Only this call's own jobs: the caller may have others.
            wait -n -p pid "${!slot_of[@]}" || status=$?
            jobs=$((jobs - 1))
            free+=("${slot_of[$pid]}")
            unset "slot_of[$pid]"
            if [ "$status" -eq 0 ]; then
                echo "== ${item_of[$pid]}: passed in $((SECONDS - start_of[$pid])) s"
            else
                echo "== ${item_of[$pid]}: FAILED (exit $status) after $((SECONDS - start_of[$pid])) s"
                rc=1
            fi
            cat "${log_of[$pid]}"
            rm -f "${log_of[$pid]}"
        done
        [ -n "$item" ] || break
        slot=${free[-1]}
        unset 'free[-1]'
        n=$((n + 1))
        JOB_SLOT=$slot "$fn" "$item" >"$dir/$n.log" 2>&1 &
        pid=$!
        slot_of[$pid]=$slot item_of[$pid]=$item start_of[$pid]=$SECONDS log_of[$pid]=$dir/$n.log
        jobs=$((jobs + 1))
    done
    rmdir "$dir"
    return "$rc"
}

run_ctest() {
    local dir=$1 scratch rc=0 left
    shift
    # Everything the run keeps for a while in a directory of its own: the
    # temporary files of every test (TMPDIR), the session's run-time
    # directory, and the history the programs the tests start keep, not
    # the user's own. Removed afterwards; whatever a test left behind among
    # the temporary files is named, and fails the run.
    scratch=$(mktemp -d)
    mkdir -m 700 "$scratch/tmp" "$scratch/runtime" "$scratch/data"
    # Offscreen Qt so the tests need no display.
    TMPDIR=$scratch/tmp XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$scratch/runtime} XDG_DATA_HOME=$scratch/data \
        QT_QPA_PLATFORM=offscreen in_private_net ctest --test-dir "$dir" --output-on-failure "$@" || rc=$?
    left=$(cd "$scratch/tmp" && find . -mindepth 1 -maxdepth 1 | sort)
    rm -rf "$scratch"
    if [ -n "$left" ]; then
        echo "The tests left behind in their temporary directory:" >&2
        printf '  %s\n' "$left" >&2
        [ "$rc" -ne 0 ] || rc=1
    fi
    return "$rc"
}

# check_ping_groups: whether one of the user's groups may open ICMP echo
# sockets (net.ipv4.ping_group_range); where none may, says how to open
# them, for now and for every boot. Never fails: the window starts anyway.
check_ping_groups() {
    local low high g
    read -r low high </proc/sys/net/ipv4/ping_group_range 2>/dev/null || return 0
    for g in $(id -G); do
        [ "$g" -ge "$low" ] && [ "$g" -le "$high" ] && return 0
    done
    cat >&2 <<EOF
None of your groups ($(id -G | tr ' ' ',')) may send ICMP echo requests here:
net.ipv4.ping_group_range is "$low $high". Ping will say so until you open it:
  sudo sysctl -w net.ipv4.ping_group_range="0 2147483647"
and, for every boot (the Debian package installs the same setting):
  echo 'net.ipv4.ping_group_range = 0 2147483647' | sudo tee /etc/sysctl.d/60-sodrel-ping.conf
EOF
}

# built_only MODE [build]: whether MODE was asked to build its tree and stop
# there (./build.sh test build: its tests then run later, on that tree).
built_only() { [ "${2:-}" = build ]; }

mode=${1:-}
case "$mode" in
run)
    install_packages "${RUN_PACKAGES[@]}"
    configure_and_build build -DBUILD_TESTING=OFF
    [ "$(id -u)" -eq 0 ] || check_ping_groups
    echo "Starting build/bin/sodrel"
    exec build/bin/sodrel
    ;;
test)
    install_test_packages
    # What the tests run (no benchmark).
    configure_and_build_targets build tests_all -DBUILD_TESTING=ON
    built_only "$@" && exit 0
    run_ctest build -j "$(nproc)"
    ;;
asan)
    install_test_packages
    # What the tests run, no benchmark.
    configure_and_build_targets build-asan tests_all -DSODREL_SANITIZE="address;undefined"
    built_only "$@" && exit 0
    # The suppressions the sanitizer used are not listed at exit: on
    # standard error they would be taken for what a program said.
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
        run_ctest build-asan -j "$(nproc)"
    ;;
tsan)
    install_test_packages
    # What the tests labelled tsan run, nothing else.
    configure_and_build_targets build-tsan tests_tsan -DSODREL_SANITIZE=thread
    built_only "$@" && exit 0
    TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" run_ctest build-tsan -L tsan -j "$(nproc)"
    ;;
fuzz)
    # ./build.sh fuzz [SECONDS]: each fuzzer for SECONDS (default 30) over
    # its corpus in fuzz/corpus/, which also keeps every crash found as a
    # regression case. New inputs go to a scratch directory.
    install_test_packages
    CC=clang CXX=clang++ configure_and_build_targets build-fuzz "fuzz_reply fuzz_prefix fuzz_names" \
        -DSODREL_FUZZ=ON -DSODREL_SANITIZE="address;undefined"
    secs=${2:-30}
    scratch=$(mktemp -d)
    # shellcheck disable=SC2064
    trap "rm -rf '$scratch'" EXIT
    export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
    # Each target on a core of its own, for SECONDS of that core.
    export -f fuzz_target in_private_net
    printf '%s\n' reply prefix names | each_core bash -c 'fuzz_target "$@"' fuzz "$secs" "$scratch"
    ;;
lint)
    install_test_packages
    # clang-tidy reads the compile commands and the headers Qt's generators
    # write (moc, uic), nothing compiled: no more than that is built.
    configure_and_build_targets build "sodrel_ui_objects_autogen sodrel_window_objects_autogen" -DBUILD_TESTING=ON
    # The Linux build's sources (every folder but the Windows ones: win32,
    # and the Task Scheduler's)...
    windows_sources=(-path '*/win32/*' -o -path '*/taskscheduler/*')
    find src -name '*.cpp' -not \( "${windows_sources[@]}" \) | sort | each_core clang-tidy -p build --quiet
    # ...and the Windows ones, as the 64-bit mingw-w64 build compiles them
    # (clang told the target and where mingw-w64's C++ library lies).
    install_packages "${WINDOWS_PACKAGES[@]}"
    sqlite_source
    cmake -S . -B build-windows-lint -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DSODREL_SQLITE_SOURCE="$PWD/build-sqlite/amalgamation" >/dev/null
    cxx=$(ls -d /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++ | head -n 1)
    find src -name '*.cpp' \( "${windows_sources[@]}" \) | sort |
        each_core clang-tidy -p build-windows-lint --quiet --extra-arg=--target=x86_64-w64-mingw32 \
            --extra-arg=-isystem"$cxx" --extra-arg=-isystem"$cxx/x86_64-w64-mingw32"
    cppcheck -j "$(nproc)" --enable=warning,performance,portability --inline-suppr --quiet --error-exitcode=1 \
        -I src --std=c++20 --suppress=missingIncludeSystem src
    # shellcheck disable=SC2046
    clang-format --dry-run -Werror $(find src tests fuzz bench -name '*.cpp' -o -name '*.h' | sort)
    # The generators and the test parse (without writing byte code anywhere).
    python3 -c 'import ast, sys; [ast.parse(open(f).read(), f) for f in sys.argv[1:]]' \
        tools/ui2win32.py tools/unicode-tables.py tests/test_ui2win32.py
    # The Unicode tables are what their generator makes of Debian's data.
    python3 -B tools/unicode-tables.py | diff -u src/platform/names/unicode_tables.h - ||
        { echo "lint: src/platform/names/unicode_tables.h is not what tools/unicode-tables.py writes" >&2; exit 1; }
    echo "lint: clean"
    ;;
bench | longrun)
    # bench: the sweep table, start-up, names, services and history, in a
    # few minutes; longrun: the repeat running for hours (about 50 minutes).
    install_test_packages
    configure_and_build build -DBUILD_TESTING=ON
    # None of them keeps its history in the user's own store.
    XDG_DATA_HOME=$(mktemp -d)
    export XDG_DATA_HOME
    # shellcheck disable=SC2064
    trap "rm -rf '$XDG_DATA_HOME'" EXIT
    if [ "$mode" = longrun ]; then
        QT_QPA_PLATFORM=offscreen in_private_net build/bin/sodrel_longrun
    else
        QT_QPA_PLATFORM=offscreen in_private_net build/bin/sodrel_bench
        QT_QPA_PLATFORM=offscreen in_private_net build/bin/sodrel_history_bench
        install_packages "${BENCH_PACKAGES[@]}"
        in_private_net bench/commandline.sh build/bin
    fi
    ;;
windows-bench)
    # The long run of the Windows build under Wine (64-bit; 32-bit too
    # where the kernel runs 32-bit programs).
    install_test_packages
    install_packages "${WINDOWS_PACKAGES[@]}"
    for arch in x86_64 x86; do
        if [ "$arch" = x86 ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
            echo "windows-bench: x86 skipped: this machine's kernel does not run 32-bit programs"
            continue
        fi
        build_windows "$arch" ON
        # The long run takes as long as it takes: no time limit.
        SODREL_WINE_SECONDS=0 in_private_net xvfb-run -a -s "-screen 0 1024x768x24" \
            tests/wine.sh "build-windows-$arch/bin/sodrel_longrun.exe"
    done
    ;;
package)
    install_packages "${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
    build_package
    ls build-package/package/*.deb
    ;;
windows)
    install_packages "${RUN_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    build_windows x86 OFF
    build_windows x86_64 OFF
    ;;
windows-test)
    install_test_packages
    install_wine32
    install_packages "${WINDOWS_PACKAGES[@]}"
    # In a checkout: every test below runs in a release tarball of this
    # tree; the checkout then builds both programs and they must be the
    # same bytes as the tarball's.
    if in_checkout; then
        # SQLite for both, once (the tarball takes them too): side by side.
        sqlite_source
        (sqlite_library x86) &
        sqlite_x86=$!
        sqlite_library x86_64
        wait "$sqlite_x86"
        tarball=$(mktemp -d)
        # The checkout's own build of both, meanwhile, at the lowest priority.
        # The tests that run alone wait for it to end (SODREL_BUILT_BESIDE):
        # with it still running beside them, a lookup's second question to
        # a host was once not sent within its deadline.
        log=$(mktemp)
        built=$(mktemp -u)
        in_background "$log" build_windows_programs_then "$built"
        SODREL_BUILT_BESIDE=$built run_in_tarball "$tarball" windows-test ||
            { kill "$background" 2>/dev/null; wait; rm -f "$built"; exit 1; }
        background_done "$log"
        rm -f "$built"
        for arch in x86 x86_64; do
            same_bytes "dist/sodrel-windows-$arch.zip" "dist/sodrel-windows-$arch.zip" "$tarball/dist/sodrel-windows-$arch.zip"
        done
        exit 0
    fi
    no_checkout_note windows-test
    for arch in x86 x86_64; do
        build_windows "$arch" ON
    done
    # What only a 32-bit run would otherwise show, read off the built files
    # on any machine: the names each DLL exports and each program imports,
    # against Wine's own DLLs of the same architecture.
    tests/win32/check_exports.py x86 build-windows-x86/bin /usr/lib/i386-linux-gnu/wine/i386-windows
    tests/win32/check_exports.py x86_64 build-windows-x86_64/bin /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
    # The check itself, on 32-bit stand-ins linked as the system's names are
    # not (stdcall-decorated): it must fail.
    decorated=$(mktemp -d)
    mkdir -p "$decorated/stub" "$decorated/nohandle"
    i686-w64-mingw32-g++ -std=c++20 -shared -I src -o "$decorated/stub/icmp.dll" tests/stub_icmp.cpp
    i686-w64-mingw32-g++ -std=c++20 -shared -I src -DSODREL_STUB_ALL_ENTRIES -o "$decorated/nohandle/icmp.dll" \
        tests/stub_icmp.cpp
    if tests/win32/check_exports.py x86 "$decorated" /usr/lib/i386-linux-gnu/wine/i386-windows >/dev/null; then
        echo "windows-test: the names check passed decorated stand-ins" >&2
        exit 1
    fi
    echo "ok: the names check fails decorated stand-ins"
    rm -rf "$decorated"
    # Each program runs in a Wine prefix of its own, which tests/wine.sh
    # removes only once Wine's server has ended: a copy of a new prefix
    # Wine makes once for each kind of program.
    SODREL_WINE_TEMPLATES=$(mktemp -d)
    export SODREL_WINE_TEMPLATES
    # shellcheck disable=SC2064
    trap "rm -rf '$SODREL_WINE_TEMPLATES'" EXIT
    # The NetBIOS names' locale, for both.
    private_locale zh_CN
    arches=(x86_64)
    # 32-bit Wine runs only where the kernel runs 32-bit x86 programs (some
    # virtual machines' kernels have that switched off).
    if why=$( (/usr/lib/wine/wine --version >/dev/null) 2>&1); then
        arches+=(x86)
    else
        echo "skipped: the 32-bit Windows tests: this machine's kernel does not run 32-bit programs" \
            "(starting Wine's 32-bit loader: ${why##*: })"
    fi
    # Every test in a network, a prefix and a display of its own: one more
    # at once than there are cores (a Wine test mostly waits: on its sweeps'
    # time-outs, on Wine's server; with one on each of two cores, both were
    # idle half the time). The longest first, of both kinds in turn; then
    # those that run alone.
    jobs=() alone=()
    for t in "${WINE_TESTS[@]}"; do
        for arch in "${arches[@]}"; do jobs+=("$arch $t"); done
        # Wine's runner itself, beside the longest ones.
        [ "$t" != changes ] || jobs+=("x86_64 wine_script")
    done
    for t in "${WINE_TESTS_ALONE[@]}"; do
        for arch in "${arches[@]}"; do alone+=("$arch $t"); done
    done
    rc=0
    PER_CORE_SLOTS=$(($(nproc) + 1)) per_core wine_arch_test "${jobs[@]}" || rc=1
    # Alone means with no build beside them either: a checkout's own build,
    # run beside this tarball's tests, says when it has ended.
    if [ -n "${SODREL_BUILT_BESIDE:-}" ]; then
        echo "windows-test: the tests that run alone wait for the checkout's build beside them to end"
        while [ ! -e "$SODREL_BUILT_BESIDE" ]; do sleep 1; done
    fi
    PER_CORE_SLOTS=1 per_core wine_arch_test "${alone[@]}" || rc=1
    exit "$rc"
    ;;
package-check)
    install_test_packages
    # In a checkout: the whole check runs on a release tarball's package;
    # the checkout's own build must be the same bytes.
    if in_checkout; then
        second=$(mktemp -d)
        # The checkout's own build, meanwhile, at the lowest priority.
        log=$(mktemp)
        in_background "$log" build_package
        run_in_tarball "$second" package-check || { kill "$background" 2>/dev/null; wait; exit 1; }
        background_done "$log"
        same_bytes "the Debian package" build-package/package/sodrel_*.deb "$second"/build-package/package/sodrel_*.deb
        exit 0
    fi
    no_checkout_note package-check
    build_package
    tests/package_check.sh build-package/package/sodrel_*.deb
    ;;
*)
    echo "usage: $0 run|test [build]   (also: package, package-check, windows, windows-test, asan [build], tsan [build], fuzz [SECONDS], lint, bench, longrun, windows-bench)" >&2
    exit 2
    ;;
esac
