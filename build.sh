#!/usr/bin/env bash
# Sodrel's one entry point for set-up, build, run and test.
#
#   ./build.sh run     install what is missing, build, start the window
#   ./build.sh test    install what is missing, build, run the whole suite
#                      inside a private network namespace
#
# Further modes: asan (suite under ASan+UBSan), tsan (sweep and echo tests
# under TSan), bench (benchmark in the private network).
set -euo pipefail
cd "$(dirname "$0")"

# Build and run time packages (Debian 12).
PACKAGES=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev libgmock-dev
    iproute2 util-linux procps
    fonts-wqy-microhei
    xvfb xauth
    iputils-ping xterm
    clang libclang-rt-14-dev
)

missing_packages() {
    local p
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

install_packages() {
    local missing
    missing=$(missing_packages | tr '\n' ' ')
    [ -z "${missing// /}" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y $missing" >&2
        exit 1
    fi
    echo "Installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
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

run_ctest() {
    local dir=$1
    shift
    # Offscreen Qt so the tests need no display.
    export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
    QT_QPA_PLATFORM=offscreen in_private_net ctest --test-dir "$dir" --output-on-failure "$@"
}

mode=${1:-}
case "$mode" in
run)
    install_packages
    configure_and_build build
    echo "Starting build/bin/sodrel"
    exec build/bin/sodrel
    ;;
test)
    install_packages
    configure_and_build build
    run_ctest build -j "$(nproc)"
    ;;
asan)
    install_packages
    configure_and_build build-asan -DSODREL_SANITIZE="address;undefined"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
        run_ctest build-asan -j "$(nproc)"
    ;;
tsan)
    install_packages
    configure_and_build build-tsan -DSODREL_SANITIZE=thread
    TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" run_ctest build-tsan -L tsan
    ;;
bench)
    install_packages
    configure_and_build build
    QT_QPA_PLATFORM=offscreen in_private_net build/bin/sodrel_bench
    ;;
*)
    echo "usage: $0 run|test   (also: asan, tsan, bench)" >&2
    exit 2
    ;;
esac
