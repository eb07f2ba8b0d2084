#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The same sources make the same bytes in another folder: a copy of the
# source tree (uncommitted changes too) builds the libraries and the game
# afresh in a folder of its own, with the first build's SOURCE_DATE_EPOCH,
# Debian source packages and build-machine tools (make_shapes, make_icon)
# but none of its libraries or objects; its exe, SDL2.dll, zip and installer
# must be the first build's bytes, and no binary may hold a folder's name.
#
#   reproducible_test.sh FIRST_BUILD_DIR WORK_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
first=$(cd "$1" && pwd) work=$2
: "${SOURCE_DATE_EPOCH:?give the SOURCE_DATE_EPOCH of the first build}"
rm -rf "$work"
mkdir -p "$work/source"
work=$(cd "$work" && pwd)
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$work/source"

start=$(date +%s)
(
    unset GLYPH_SIGN_CERT GLYPH_SIGN_KEY GLYPH_SIGN_TIMESTAMP GLYPH_PACKAGE_DIR
    export GLYPH_WINDOWS_DIR=$work/build GLYPH_WINDOWS_TESTS=OFF
    export GLYPH_WINDOWS_SOURCES=$first/sources GLYPH_WINDOWS_HOST_TOOLS=$first/host-tools
    "$work/source/tools/windows.sh" package
) >"$work/build.log" 2>&1 || { echo "the second build failed:"; tail -n 30 "$work/build.log"; exit 1; }
echo "second build: $(($(date +%s) - start)) s"

failed=0
same() {
    if cmp -s "$1" "$2"; then
        echo "same bytes: ${1#"$first"/}"
    else
        echo "DIFFERENT: ${1#"$first"/} and ${2#"$work"/} ($(cmp -l "$1" "$2" 2>/dev/null | wc -l) bytes differ, sizes $(stat -c %s "$1") and $(stat -c %s "$2"))"
        failed=1
    fi
}
stage=$(cd "$first/stage" && ls -d glyph-leaps-*-windows-x64)
same "$first/stage/$stage/glyph-leaps.exe" "$work/build/stage/$stage/glyph-leaps.exe"
same "$first/stage/$stage/SDL2.dll" "$work/build/stage/$stage/SDL2.dll"
same "$first/$stage.zip" "$work/build/$stage.zip"
setup=$(cd "$first" && ls glyph-leaps-*-setup.exe)
same "$first/$setup" "$work/build/$setup"
for file in "$work/build/stage/$stage/glyph-leaps.exe" "$work/build/stage/$stage/SDL2.dll"; do
    for folder in "$work" "$first" "$root"; do
        if grep -q -a -F "$folder" "$file"; then
            echo "${file##*/} holds the folder name $folder"
            failed=1
        fi
    done
done
exit $failed
