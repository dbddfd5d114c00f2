#!/usr/bin/env bash
# Cross-builds the 64-bit Windows SOLVANE.vst3 with MinGW-w64 in build-windows/ and runs
# its tests under Wine, without a display. Installs the Debian packages it needs, and builds
# static MinGW libpng and libjpeg-turbo from Debian's own source packages (once, kept in
# build-windows/deps). With a Linux build in build/ (tools/setup.sh), the Windows render
# is also compared bit for bit with the Linux one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-windows
deps=$build/deps
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${SV_JOBS:-$(nproc)}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 "$@" </dev/null; }

packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    wine wine64 dpkg-dev cmake make
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    apt update
    apt install -y --no-install-recommends "${missing[@]}"
fi

# Source packages need deb-src entries for the archives the system already uses.
add_source_entries() {
    local changed=0 f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        case "$f" in *-deb-src.sources) continue ;; esac
        grep -q '^Types:.*deb-src' "$f" && continue
        sed 's/^Types: *deb$/Types: deb-src/' "$f" | $sudo tee "${f%.sources}-deb-src.sources" >/dev/null
        changed=1
    done
    if [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/solvane-deb-src.list >/dev/null
        changed=1
    fi
    [ "$changed" -eq 0 ] || apt update
}

# Downloads and unpacks a source package into the current folder; the newest version whose
# files the mirror still has wins. Prints the unpacked folder.
fetch_source() {
    local package=$1 version
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -rV -u); do
        if apt source --download-only "$package=$version" >&2; then
            local upstream=${version#*:}
            dpkg-source -x "${package}_${upstream}.dsc" >&2
            echo "$package-${upstream%-*}"
            return 0
        fi
    done
    echo "cannot fetch the source package $package" >&2
    return 1
}

mingw_cmake() {
    cmake -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" \
        -DCMAKE_C_FLAGS="-O2" "$@"
}

build_dependencies() {
    rm -rf "$deps"
    mkdir -p "$deps/src"
    [ -n "$(apt-cache showsrc libpng1.6 2>/dev/null)" ] || add_source_entries
    local png jpeg
    png=$(cd "$deps/src" && fetch_source libpng1.6)
    jpeg=$(cd "$deps/src" && fetch_source libjpeg-turbo)

    mingw_cmake -S "$deps/src/$jpeg" -B "$deps/build-jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
    cmake --build "$deps/build-jpeg" --parallel "$jobs" --target install >/dev/null
    # JUCE reads libjpeg's internals (JPEG_INTERNALS) and wraps it in a namespace of its own,
    # where the type boolean must be declared by jconfig.h even after <windows.h>.
    cp "$deps/src/$jpeg/jpegint.h" "$deps/include/"
    sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1|' "$deps/include/jconfig.h"

    mingw_cmake -S "$deps/src/$png" -B "$deps/build-png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a >/dev/null
    cmake --build "$deps/build-png" --parallel "$jobs" --target install >/dev/null
    touch "$deps/.complete"
}

[ -f "$deps/.complete" ] || build_dependencies

# The Linux build's test host, when there is one, for the bit-for-bit comparison of renders.
linux_host=$root/build/tests/host/sv_host_artefacts/Release/sv_host
[ -x "$linux_host" ] || { echo "No Linux build in build/: the renders are not compared"; linux_host=""; }

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DSV_WINDOWS_DEPS="$deps" -DSV_BUILD_BENCH=OFF -DSV_LINUX_HOST="$linux_host"
cmake --build "$build" --parallel "$jobs"
echo "Built $build/SOLVANE_artefacts/Release/VST3/SOLVANE.vst3"

# Wine without a display, in a prefix of its own inside the build folder. Its server and
# services start once, up front, detached from the output that ctest reads.
export WINEPREFIX=$build/wine WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot --init </dev/null >/dev/null 2>&1
# A test that fails is run once more: a Wine process has been seen to die at start, with no
# output, in one run out of many. A timeout keeps a hung Wine process from holding up CI.
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --repeat until-pass:2 --timeout 600 </dev/null
