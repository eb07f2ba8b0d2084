#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The 64-bit Windows build, made on Debian 12 with Debian's MinGW-w64 and
# tested under Wine. Debian ships no MinGW builds of SDL2, libpng and zlib:
# their Debian source packages are fetched with apt-get source, unpacked
# with dpkg-source (which applies Debian's patches) and built into a prefix
# inside the build folder, reused while it is there.
#
# Usage: tools/windows.sh deps|build|test|package
#   deps     the toolchain, Wine, NSIS and the three source packages
#   build    deps, then the libraries, the build machine's tools and the game
#            with its tests, in GLYPH_WINDOWS_DIR (default build-windows)
#   test     build, then the test suite, the byte-for-byte comparison with
#            the Linux program, the window and the installer under Wine,
#            a signed package and a second build that must give the same bytes
#   package  build, then the zip and the installer
#   (repackage, the zip and the installer again from the last build, and
#   sign FILE are the test's and makensis' own)
#
# Reproducible: the same commit gives the same bytes in any folder. The
# times come from SOURCE_DATE_EPOCH, the last commit's when not given.
# Signed with osslsigncode when GLYPH_SIGN_CERT and GLYPH_SIGN_KEY name a
# PEM certificate and its key (GLYPH_SIGN_TIMESTAMP: an RFC 3161 timestamp
# server, optional). GLYPH_WINDOWS_TESTS=OFF builds the game alone;
# GLYPH_PACKAGE_DIR puts the packages elsewhere than the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
step=${1:-}

# One file signed in place (also the uninstaller, from makensis).
sign() {
    local file=$1 stamp=()
    [ -z "${GLYPH_SIGN_TIMESTAMP:-}" ] || stamp=(-ts "$GLYPH_SIGN_TIMESTAMP")
    rm -f "$file.signed"
    osslsigncode sign -certs "$GLYPH_SIGN_CERT" -key "$GLYPH_SIGN_KEY" -h sha256 \
        -n "GLYPH-LEAPS" -i "${GLYPH_SIGN_URL:-}" "${stamp[@]}" -in "$file" -out "$file.signed" >/dev/null
    mv "$file.signed" "$file"
}
if [ "$step" = sign ]; then
    sign "$2"
    exit 0
fi
signing=0
if [ -n "${GLYPH_SIGN_CERT:-}${GLYPH_SIGN_KEY:-}" ]; then
    if [ -z "${GLYPH_SIGN_CERT:-}" ] || [ -z "${GLYPH_SIGN_KEY:-}" ]; then
        echo "give both GLYPH_SIGN_CERT and GLYPH_SIGN_KEY, or neither" >&2
        exit 2
    fi
    for f in "$GLYPH_SIGN_CERT" "$GLYPH_SIGN_KEY"; do
        [ -r "$f" ] || { echo "cannot read $f" >&2; exit 2; }
    done
    GLYPH_SIGN_CERT=$(realpath "$GLYPH_SIGN_CERT") GLYPH_SIGN_KEY=$(realpath "$GLYPH_SIGN_KEY")
    export GLYPH_SIGN_CERT GLYPH_SIGN_KEY
    signing=1
fi

# The times in the binaries, the zip and the installer.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) || SOURCE_DATE_EPOCH=
    if [ -z "$SOURCE_DATE_EPOCH" ]; then
        echo "not a git checkout: give SOURCE_DATE_EPOCH (the release's time, in seconds)" >&2
        exit 2
    fi
fi
export SOURCE_DATE_EPOCH
tests=${GLYPH_WINDOWS_TESTS:-ON}
out=${GLYPH_WINDOWS_DIR:-build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
prefix=$out/prefix
host=x86_64-w64-mingw32
jobs=$(nproc)
[ "$jobs" -le 8 ] || jobs=8

packages=(g++-mingw-w64-x86-64-posix wine wine64 nsis zip unzip dpkg-dev osslsigncode openssl
          xvfb xauth xdotool cmake make pkg-config python3
          libsdl2-dev libpng-dev libcli11-dev libgtest-dev googletest)

# The build folders' names stay out of every binary (the source files'
# names in assertions): the last map that fits is taken, the build folder's
# before the source tree's that may hold it. The game is built without
# link-time optimisation, whose objects keep the folder's name all the same.
prefix_maps="-ffile-prefix-map=$root/=glyph-leaps/ -ffile-prefix-map=$out/=build/"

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
    # A second build of the same sources (the reproducibility test) takes them
    # from the first.
    if [ -n "${GLYPH_WINDOWS_SOURCES:-}" ]; then
        cp -n "$GLYPH_WINDOWS_SOURCES"/*.dsc "$GLYPH_WINDOWS_SOURCES"/*.tar.* "$out/sources/"
    fi
    for name in libsdl2 libpng1.6 zlib; do
        if ! ls "$out/sources/${name}_"*.dsc >/dev/null 2>&1; then
            (cd "$out/sources" && apt-get source --download-only "$name" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
            ls "$out/sources/${name}_"*.dsc >/dev/null 2>&1 || { echo "apt-get source $name failed" >&2; exit 1; }
        fi
    done
}

# Debian's source package NAME as Debian builds it, unpacked once into
# $out/src/NAME by dpkg-source, which checks its files and applies the
# patches of debian/patches/series (listed in .pc/applied-patches); prints
# that folder.
unpack() {
    local name=$1 dir=$out/src/$1 dsc
    if [ ! -d "$dir" ]; then
        dsc=$(ls "$out/sources/${name}_"*.dsc | head -n1)
        mkdir -p "$out/src"
        rm -rf "$dir.tmp"
        dpkg-source --no-copy -x "$dsc" "$dir.tmp" >"$out/src/$name.log" 2>&1 ||
            { cat "$out/src/$name.log" >&2; exit 1; }
        if [ -s "$dir.tmp/debian/patches/series" ] &&
            ! diff <(grep -v -e '^#' -e '^$' "$dir.tmp/debian/patches/series" | awk '{print $1}') \
                "$dir.tmp/.pc/applied-patches" >/dev/null; then
            echo "$name: not every patch of Debian's series was applied" >&2
            exit 1
        fi
        mv "$dir.tmp" "$dir"
    fi
    echo "$dir"
}

# The Debian version of source package NAME, and the patches it had applied.
debian_version() {
    sed -n 's/^Version: //p' "$out/sources/$1_"*.dsc | head -n1
}
applied_patches() {
    if [ -s "$out/src/$1/.pc/applied-patches" ]; then
        paste -sd ' ' "$out/src/$1/.pc/applied-patches"
    else
        echo "(none)"
    fi
}

# Built afresh whenever the way it is built changes (a stamp of this
# function and the source packages' names).
libraries() (
    # The posix thread model, as cmake/mingw-w64.cmake takes.
    export CC=$host-gcc-posix CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib
    export CFLAGS="-O2 $prefix_maps" CXXFLAGS="-O2 $prefix_maps"
    local src name recipe
    recipe=$( (declare -f libraries unpack; cd "$out/sources" && ls ./*.dsc) | sha256sum | cut -c1-16)
    if [ "$(cat "$prefix/recipe" 2>/dev/null)" != "$recipe" ]; then
        rm -rf "$prefix" "$out/src" "$out/libpng-build" "$out/sdl2-build" "$out/gtest-build"
    fi
    mkdir -p "$prefix"
    for name in zlib libpng1.6 libsdl2; do
        unpack "$name" >/dev/null
        echo "== $name $(debian_version "$name"), Debian's patches: $(applied_patches "$name")"
    done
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
        # The DLL outlives commits (the prefix is kept): no link time in it,
        # where the exe has SOURCE_DATE_EPOCH's.
        (cd "$out/sdl2-build" &&
            "$src/configure" --host=$host --prefix="$prefix" --disable-static \
                LDFLAGS="-Wl,--no-insert-timestamp" >/dev/null &&
            make -j"$jobs" >/dev/null && make install >/dev/null)
    fi
    if [ "$tests" != OFF ] && [ ! -e "$prefix/lib/libgtest.a" ]; then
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
    echo "$recipe" >"$prefix/recipe"
)

# make_shapes and make_icon, which run during the build, built for this machine.
host_tools() {
    # A second build of the same sources may take the first one's.
    if [ -n "${GLYPH_WINDOWS_HOST_TOOLS:-}" ]; then
        host_tools_dir=$GLYPH_WINDOWS_HOST_TOOLS
        return
    fi
    host_tools_dir=$out/host-tools
    echo "== the build machine's tools"
    cmake -S . -B "$out/host-tools" -DBUILD_TESTING=OFF -DGLYPH_HALL=OFF -DCMAKE_BUILD_TYPE=Release \
        >/dev/null
    cmake --build "$out/host-tools" -j"$jobs" --target make_shapes make_icon >/dev/null
}

build() {
    deps
    libraries
    host_tools
    if [ "$tests" != OFF ]; then echo "== the game and its tests for Windows"; else echo "== the game for Windows"; fi
    cmake -S . -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DGLYPH_WINDOWS_PREFIX="$prefix" -DGLYPH_HOST_TOOLS="$host_tools_dir" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING="$tests" -DGLYPH_HALL=OFF -DGLYPH_LTO=OFF \
        -DCMAKE_C_FLAGS="$prefix_maps" -DCMAKE_CXX_FLAGS="$prefix_maps" "$@" >/dev/null
    cmake --build "$out/game" -j"$jobs"
}

version() {
    cached CMAKE_PROJECT_VERSION
}

cached() {
    sed -n "s/^$1:[A-Z]*=//p" "$out/game/CMakeCache.txt"
}

# Text for Notepad: CRLF line ends.
crlf() {
    sed 's/\r*$/\r/' "$@"
}

# A licence's text from Debian's copyright file of PACKAGE: the stand-alone
# paragraph "License: NAME", its lines unindented, " ." as an empty line.
debian_licence() {
    awk -v name="License: $2" '
        found && /^[^ ]/ { exit }
        found { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
        previous == "" && $0 == name { found = 1 }
        { previous = $0 }' "/usr/share/doc/$1/copyright"
}

# What the packages hold besides the game, and under which terms.
licences() {
    local src=$out/src winpthreads
    winpthreads=$(debian_licence mingw-w64-common expat)
    [ -n "$winpthreads" ] || { echo "no expat licence in mingw-w64-common's copyright file" >&2; exit 1; }
    cat LICENSE
    printf '\n\n==== SDL2 (SDL2.dll) ====\n\n'
    printf "Built from Debian 12's source package libsdl2 %s, with Debian's patches:\n%s\n\n" \
        "$(debian_version libsdl2)" "$(applied_patches libsdl2)"
    cat "$src/libsdl2/LICENSE.txt"
    printf '\n\n==== libpng (built into glyph-leaps.exe) ====\n\n'
    printf "Built from Debian 12's source package libpng1.6 %s, with Debian's patches:\n%s\n\n" \
        "$(debian_version libpng1.6)" "$(applied_patches libpng1.6)"
    cat "$src/libpng1.6/LICENSE"
    printf '\n\n==== zlib (built into glyph-leaps.exe) ====\n\n'
    printf "Built from Debian 12's source package zlib %s, with Debian's patches:\n%s\n\n" \
        "$(debian_version zlib)" "$(applied_patches zlib)"
    sed -n '/^Copyright notice:/,/^If you use the zlib library/p' "$src/zlib/README" | sed '$d'
    printf '\n\n==== winpthreads (built into glyph-leaps.exe) ====\n\n'
    printf "From Debian 12's MinGW-w64 %s.\n\n" \
        "$(dpkg-query -W -f='${Version}' mingw-w64-x86-64-dev)"
    printf 'Copyright (c) 2011-2016 mingw-w64 project\n\n%s\n' "$winpthreads"
    printf '\n\n==== The GCC runtime (built into glyph-leaps.exe) ====\n\n'
    printf '%s\n' "libstdc++ and libgcc, from Debian 12's MinGW-w64 GCC, are under the GNU" \
        "GPL version 3 with the GCC Runtime Library Exception, which lets them be" \
        "linked into a program under any licence."
}

# The zip's files in PKG/stage/NAME, the zip and the installer in PKG (the
# build folder, or GLYPH_PACKAGE_DIR). Each file gets SOURCE_DATE_EPOCH as
# its time and a fixed mode, the zip takes them in one order, and the
# installer is made of the same files: the same commit makes the same bytes.
package() {
    local v name pkg stage zipfile setup icon
    v=$(version)
    name=glyph-leaps-$v-windows-x64
    pkg=${GLYPH_PACKAGE_DIR:-$out}
    mkdir -p "$pkg"
    pkg=$(cd "$pkg" && pwd)
    stage=$pkg/stage/$name
    zipfile=$pkg/$name.zip
    setup=$pkg/glyph-leaps-$v-setup.exe
    icon=$out/game/icons/glyph-leaps.ico
    export GLYPH_SIGN_URL
    GLYPH_SIGN_URL=$(cached GLYPH_HOMEPAGE_URL)
    echo "== packages"
    [ $signing = 1 ] || echo "unsigned: GLYPH_SIGN_CERT and GLYPH_SIGN_KEY not given"
    rm -rf "$pkg/stage" && mkdir -p "$stage"
    $host-strip -o "$stage/glyph-leaps.exe" "$out/game/glyph-leaps.exe"
    $host-strip -o "$stage/SDL2.dll" "$prefix/bin/SDL2.dll"
    if [ $signing = 1 ]; then
        sign "$stage/glyph-leaps.exe"
        sign "$stage/SDL2.dll"
    fi
    cp "$out/game/assets/"GSHP?.BAS "$stage/"
    licences | crlf >"$stage/LICENSE.txt"
    sed "s/@VERSION@/$v/" data/windows/README.txt | crlf >"$stage/README.txt"
    find "$pkg/stage" -type d -exec chmod 0755 {} +
    find "$pkg/stage" -type f -exec chmod 0644 {} +
    find "$pkg/stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    rm -f "$zipfile"
    # -X: no owners or extra times; TZ: the zip's local times are UTC's.
    (cd "$pkg/stage" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$zipfile")
    local sign_uninstaller=()
    [ $signing = 0 ] || sign_uninstaller=(-DSIGN="\"$root/tools/windows.sh\" sign")
    rm -f "$setup"
    makensis -V2 -DVERSION="$v" -DSTAGE="$stage" -DOUTFILE="$setup" -DICON="$icon" \
        -DHOMEPAGE="$(cached GLYPH_HOMEPAGE_URL)" -DHELP="$(cached GLYPH_BUGTRACKER_URL)" \
        "${sign_uninstaller[@]}" data/windows/glyph-leaps.nsi
    [ $signing = 0 ] || sign "$setup"
    echo "$zipfile"
    echo "$setup"
}

# Everything under Wine, in a Wine prefix and a home of the test's own; a
# second build in another folder meanwhile, for the same bytes; a signed
# package, which the installer test installs.
run_tests() {
    local v scratch again
    v=$(version)
    scratch=$out/test-output
    echo "== the Linux program, for the comparison"
    cmake --build "$out/host-tools" -j"$jobs" --target glyph-leaps >/dev/null
    rm -rf "$scratch"
    mkdir -p "$scratch/home"
    echo "== a second build in another folder, meanwhile"
    # In a process group of its own, ended with the tests if they fail.
    setsid nice tests/windows/reproducible_test.sh "$out" "$scratch/again" >"$scratch/again.log" 2>&1 &
    again=$!
    trap "kill -- -$again 2>/dev/null || true" EXIT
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
    echo "== the packages signed with a certificate of the test's own"
    tests/windows/sign_test.sh "$scratch/signed"
    echo "== the signed installer under Wine"
    tests/windows/installer_test.sh "$scratch/signed/packages/glyph-leaps-$v-setup.exe" \
        "$scratch/installer" "$out/game/icons/glyph-leaps.ico" "$scratch/signed/cert.pem"
    wineserver -w
    echo "== the same bytes from a second build in another folder"
    if ! wait "$again"; then
        cat "$scratch/again.log"
        exit 1
    fi
    trap - EXIT
    tail -n 5 "$scratch/again.log"
    echo "== Windows tests passed"
}

case "$step" in
deps) deps ;;
build) shift; build "$@" ;;
package) shift; build "$@"; package ;;
# The zip and the installer again from the last build (the signing test).
repackage) package ;;
test)
    # Compared byte for byte with a second build: made unsigned.
    [ $signing = 0 ] || echo "the test step makes unsigned packages"
    signing=0
    shift; build "$@"; package; run_tests
    ;;
*)
    echo "usage: tools/windows.sh deps|build|test|package [cmake options]" >&2
    exit 2
    ;;
esac
