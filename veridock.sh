#!/usr/bin/env bash
# Set-up, build, demo and tests in one place.
#   ./veridock.sh demo    installs what is missing, builds, runs the wizard against a local server
#   ./veridock.sh test    installs what is missing, builds, runs every test
#   ./veridock.sh build   installs what is missing and builds
#   ./veridock.sh windows   (optional) the Windows product: Qt for Windows once per machine (an hour or
#                         more), then veridock.exe and veridock.msi, signed, in dist/windows/
#   ./veridock.sh sanitize  every test under the address and undefined-behaviour sanitizers, and the
#                         worker, logging, connector and download tests under the thread sanitizer
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD
# Clones and worktrees of the tree share the compiler cache (where ccache is installed).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT}
BUILD=${VERIDOCK_BUILD:-$ROOT/build}

PACKAGES=(cmake ninja-build g++ pkg-config git
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev xvfb xauth
    wixl msitools libmsi-dev libglib2.0-dev libgcab-dev
    pcscd libpcsclite-dev vsmartcard-vpcd libengine-gost-openssl
    g++-mingw-w64-x86-64 mingw-w64-tools wine64 googletest locales
    libcurl4-openssl-dev curl libcpp-httplib-dev libssl-dev openssl libgcrypt20-dev libsqlite3-dev sqlite3 nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev python3
    rhash liblnk-utils tinyproxy nginx iproute2
    osslsigncode xdotool imagemagick dpkg-dev make perl)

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

# Qt and libgcrypt for Windows are built from Debian's source packages, which need a deb-src entry.
add_debian_sources() {
    local list=/etc/apt/sources.list.d/veridock-debian-src.sources
    if apt-get source --print-uris qtbase-opensource-src > /dev/null 2>&1; then
        return 0
    fi
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Adding Debian's source packages ($list)"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        | $sudo tee "$list" > /dev/null
    $sudo apt-get update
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
    windows)
        install_packages
        add_debian_sources
        # The release inputs come from the environment; without them the package is a development one
        # and says so.
        inputs=()
        if [ -n "${VERIDOCK_CONFIG_KEYS:-}" ]; then
            inputs+=("-DVERIDOCK_CONFIG_KEYS=$VERIDOCK_CONFIG_KEYS")
        else
            echo "windows: no VERIDOCK_CONFIG_KEYS: this build takes unsigned configurations (development only)"
            inputs+=(-DVERIDOCK_ALLOW_UNSIGNED_CONFIG=ON)
        fi
        if [ -n "${VERIDOCK_VENDOR_ROOT_CERT:-}" ]; then
            inputs+=("-DVERIDOCK_VENDOR_ROOT_CERT=$VERIDOCK_VENDOR_ROOT_CERT")
        else
            echo "windows: no VERIDOCK_VENDOR_ROOT_CERT: the stand-in vendor root goes in (development only)"
            inputs+=("-DVERIDOCK_VENDOR_ROOT_CERT=$ROOT/resources/certs/cryptopro.cer")
        fi
        [ -z "${VERIDOCK_CPVERIFY_EXE:-}" ] || inputs+=("-DVERIDOCK_CPVERIFY_EXE=$VERIDOCK_CPVERIFY_EXE")
        "$ROOT/tools/windows/build-product" "${VERIDOCK_WINDOWS_DIST:-$ROOT/dist/windows}" "${inputs[@]}"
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
        sed -n '2,10p' "$0"
        exit 2
        ;;
esac
