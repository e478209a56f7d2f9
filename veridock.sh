#!/usr/bin/env bash
# Set-up, build, demo and tests in one place.
#   ./veridock.sh demo    installs what is missing, builds, runs the wizard against a local server
#   ./veridock.sh test    installs what is missing, builds, runs every test
#   ./veridock.sh build   installs what is missing and builds
#   ./veridock.sh sanitize  every test under the address and undefined-behaviour sanitizers, and the
#                         worker, logging, connector and download tests under the thread sanitizer
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
BUILD=${VERIDOCK_BUILD:-$ROOT/build}

PACKAGES=(cmake ninja-build g++ pkg-config git
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev xvfb xauth
    wixl msitools libmsi-dev libglib2.0-dev libgcab-dev
    pcscd libpcsclite-dev vsmartcard-vpcd libengine-gost-openssl
    g++-mingw-w64-x86-64 mingw-w64-tools wine64 googletest locales
    libcurl4-openssl-dev curl libcpp-httplib-dev libssl-dev openssl libgcrypt20-dev libsqlite3-dev sqlite3 nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev python3
    rhash liblnk-utils tinyproxy iproute2)

install_packages() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {
    install_packages
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$BUILD" --parallel "$(nproc)"
}

case "${1:-}" in
    build)
        shift
        build "$@"
        ;;
    test)
        build
        ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)"
        "$ROOT/tests/run-extra"
        ;;
    sanitize)
        install_packages
        "$ROOT/tests/run-sanitizers"
        ;;
    demo)
        build
        exec "$ROOT/tools/demo"
        ;;
    *)
        sed -n '2,8p' "$0"
        exit 2
        ;;
esac
