#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The 64-bit Windows build, made on Debian 12 with Debian's MinGW-w64 and
# tested under Wine. Debian ships no MinGW builds of SDL2, libpng and zlib:
# their Debian source packages are fetched with apt-get source and built into
# a prefix inside the build folder, reused while it is there.
#
# Usage: tools/windows.sh deps|build|test|package
#   deps     the toolchain, Wine, NSIS and the three source packages
#   build    deps, then the libraries, the build machine's tools and the game
#            with its tests, in GLYPH_WINDOWS_DIR (default build-windows)
#   test     build, then the test suite, the byte-for-byte comparison with
#            the Linux program, the window and the installer under Wine
#   package  build, then the zip and the installer
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
step=${1:-}
out=${GLYPH_WINDOWS_DIR:-build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
prefix=$out/prefix
host=x86_64-w64-mingw32
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

packages=(g++-mingw-w64-x86-64-posix wine wine64 nsis zip dpkg-dev
          xvfb xauth xdotool cmake make pkg-config python3
          libsdl2-dev libpng-dev libcli11-dev libgtest-dev googletest)

# apt-get source needs a deb-src line for the release's main component.
have_sources() {
    apt-get indextargets --format '$(CODENAME) $(COMPONENT)' 'IDENTIFIER: Sources' 2>/dev/null |
        grep -q "^$1 main$"
}

deps() {
    local missing=() p codename
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    local need_src=0
    have_sources "$codename" || need_src=1
    if [ ${#missing[@]} -gt 0 ] || [ $need_src = 1 ]; then
        if [ "$(id -u)" -ne 0 ]; then
            echo "Missing packages or a deb-src line. As root:" >&2
            [ ${#missing[@]} -eq 0 ] || echo "  apt-get install -y ${missing[*]}" >&2
            [ $need_src = 0 ] || echo "  add a deb-src line for $codename main, then apt-get update" >&2
            exit 1
        fi
        if [ $need_src = 1 ]; then
            cat >/etc/apt/sources.list.d/glyph-leaps-deb-src.sources <<EOF
# Added by glyph-leaps' tools/windows.sh: the source packages of SDL2,
# libpng and zlib for the Windows build.
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        fi
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        [ ${#missing[@]} -eq 0 ] || apt-get install -y -qq "${missing[@]}"
    fi
    mkdir -p "$out/sources"
    local name
    for name in libsdl2 libpng1.6 zlib; do
        if ! ls "$out/sources/${name}_"*.dsc >/dev/null 2>&1; then
            (cd "$out/sources" && apt-get source --download-only "$name" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
            ls "$out/sources/${name}_"*.dsc >/dev/null 2>&1 || { echo "apt-get source $name failed" >&2; exit 1; }
        fi
    done
}

# Unpacks a source package's upstream tarball into $out/src/NAME once and
# prints that folder.
unpack() {
    local name=$1 dir=$out/src/$1 tarball
    if [ ! -d "$dir" ]; then
        tarball=$(ls "$out/sources/${name}_"*.orig.tar.* | head -n1)
        mkdir -p "$dir.tmp"
        tar -xf "$tarball" -C "$dir.tmp" --strip-components=1
        mv "$dir.tmp" "$dir"
    fi
    echo "$dir"
}

libraries() (
    # The posix thread model, as cmake/mingw-w64.cmake takes.
    export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
    local src
    mkdir -p "$prefix"
    if [ ! -e "$prefix/lib/libz.a" ]; then
        echo "== zlib (static)"
        src=$(unpack zlib)
        (cd "$src" && CHOST=$host ./configure --static --prefix="$prefix" >/dev/null &&
            make -j"$jobs" libz.a >/dev/null && make install >/dev/null)
    fi
    if [ ! -e "$prefix/lib/libpng16.a" ]; then
        echo "== libpng (static)"
        src=$(unpack libpng1.6)
        rm -rf "$out/libpng-build" && mkdir -p "$out/libpng-build"
        (cd "$out/libpng-build" &&
            "$src/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
                CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" >/dev/null &&
            make -j"$jobs" >/dev/null && make install >/dev/null)
    fi
    if [ ! -e "$prefix/bin/SDL2.dll" ]; then
        echo "== SDL2"
        src=$(unpack libsdl2)
        rm -rf "$out/sdl2-build" && mkdir -p "$out/sdl2-build"
        (cd "$out/sdl2-build" &&
            "$src/configure" --host=$host --prefix="$prefix" --disable-static >/dev/null &&
            make -j"$jobs" >/dev/null && make install >/dev/null)
    fi
    if [ ! -e "$prefix/lib/libgtest.a" ]; then
        echo "== GoogleTest (Debian's googletest sources)"
        rm -rf "$out/gtest-build"
        cmake -S /usr/src/googletest -B "$out/gtest-build" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DGLYPH_WINDOWS_PREFIX="$prefix" \
            -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF >/dev/null
        cmake --build "$out/gtest-build" -j"$jobs" >/dev/null
        cmake --install "$out/gtest-build" >/dev/null
    fi
    # CLI11 is headers alone: Debian's, with its CMake file, beside the others.
    if [ ! -e "$prefix/share/cmake/CLI11/CLI11Config.cmake" ]; then
        mkdir -p "$prefix/include" "$prefix/share/cmake"
        cp -r /usr/include/CLI "$prefix/include/"
        cp -r /usr/share/cmake/CLI11 "$prefix/share/cmake/"
    fi
)

# make_shapes and make_icon, which run during the build, built for this machine.
host_tools() {
    echo "== the build machine's tools"
    cmake -S . -B "$out/host-tools" -DBUILD_TESTING=OFF -DGLYPH_HALL=OFF -DCMAKE_BUILD_TYPE=Release \
        >/dev/null
    cmake --build "$out/host-tools" -j"$jobs" --target make_shapes make_icon >/dev/null
}

build() {
    deps
    libraries
    host_tools
    echo "== the game and its tests for Windows"
    cmake -S . -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DGLYPH_WINDOWS_PREFIX="$prefix" -DGLYPH_HOST_TOOLS="$out/host-tools" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DGLYPH_HALL=OFF "$@" >/dev/null
    cmake --build "$out/game" -j"$jobs"
}

version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/game/CMakeCache.txt"
}

# Text for Notepad: CRLF line ends.
crlf() {
    sed 's/\r*$/\r/' "$@"
}

# The zip's files in $out/stage/NAME, the zip and the installer beside it.
package() {
    local v name stage src
    v=$(version)
    name=glyph-leaps-$v-windows-x64
    stage=$out/stage/$name
    src=$out/src
    echo "== packages"
    rm -rf "$out/stage" && mkdir -p "$stage"
    $host-strip -o "$stage/glyph-leaps.exe" "$out/game/glyph-leaps.exe"
    $host-strip -o "$stage/SDL2.dll" "$prefix/bin/SDL2.dll"
    cp "$out/game/assets/"GSHP?.BAS "$stage/"
    {
        cat LICENSE
        printf '\n\n==== SDL2 (SDL2.dll) ====\n\n'
        cat "$src/libsdl2/LICENSE.txt"
        printf '\n\n==== libpng (built into glyph-leaps.exe) ====\n\n'
        cat "$src/libpng1.6/LICENSE"
        printf '\n\n==== zlib (built into glyph-leaps.exe) ====\n\n'
        sed -n '/^Copyright notice:/,/^If you use the zlib library/p' "$src/zlib/README" | sed '$d'
    } | crlf >"$stage/LICENSE.txt"
    sed "s/@VERSION@/$v/" data/windows/README.txt | crlf >"$stage/README.txt"
    rm -f "$out/$name.zip"
    (cd "$out/stage" && zip -q -X -r "$out/$name.zip" "$name")
    makensis -V2 -DVERSION="$v" -DSTAGE="$stage" -DOUTFILE="$out/glyph-leaps-$v-setup.exe" \
        data/windows/glyph-leaps.nsi
    echo "$out/$name.zip"
    echo "$out/glyph-leaps-$v-setup.exe"
}

# Everything under Wine, in a Wine prefix and a home of the test's own.
run_tests() {
    local v scratch
    v=$(version)
    scratch=$out/test-output
    echo "== the Linux program, for the comparison"
    cmake --build "$out/host-tools" -j"$jobs" --target glyph-leaps >/dev/null
    rm -rf "$scratch"
    mkdir -p "$scratch/home"
    export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config
    export XDG_DATA_HOME=$scratch/home/.local/share XDG_CACHE_HOME=$scratch/home/.cache
    export WINEPREFIX=$scratch/wine WINEARCH=win64 WINEDEBUG=-all
    # No Mono or Gecko download dialog: the game needs neither.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    echo "== a Wine prefix"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    echo "== the test suite under Wine (one process)"
    (cd "$out/game" && wine ./glyph_tests.exe --gtest_brief=1)
    echo "== the same games through the Linux and the Windows program"
    tests/windows/compare_test.sh "$out/host-tools/glyph-leaps" "$out/game/glyph-leaps.exe" \
        "$out/game/hold_lock.exe" "$scratch/compare"
    echo "== the window under Wine"
    tests/windows/window_test.sh "$out/game/glyph-leaps.exe" "$scratch/window"
    wineserver -w
    echo "== the installer under Wine"
    tests/windows/installer_test.sh "$out/glyph-leaps-$v-setup.exe" "$scratch/installer"
    wineserver -w
    echo "== Windows tests passed"
}

case "$step" in
deps) deps ;;
build) shift; build "$@" ;;
package) shift; build "$@"; package ;;
test) shift; build "$@"; package; run_tests ;;
*)
    echo "usage: tools/windows.sh deps|build|test|package [cmake options]" >&2
    exit 2
    ;;
esac
