#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks that the installed
# program finds its shape files and draws the same first board as the build.
set -euo pipefail
build=$1 out=$2 games=${3:-games} # games: where the program goes, under the prefix
rm -rf "$out" && mkdir -p "$out"
cmake --install "$build" --prefix "$out/prefix" >/dev/null
id=io.github.glyph_leaps.GlyphLeaps
for f in "$games/glyph-leaps" share/glyph-leaps/GSHP1.BAS share/glyph-leaps/GSHP6.BAS \
         share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/man/man6/glyph-leaps.6 share/icons/hicolor/256x256/apps/$id.png; do
    [ -e "$out/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
printf '0 C 1 N\n' > "$out/keys"
run() { "$1" --headless --keys "$out/keys" --until 1 --data-dir "$out/data" --screenshot "$2"; }
run "$build/glyph-leaps" "$out/build.png"
run "$out/prefix/$games/glyph-leaps" "$out/installed.png"
cmp "$out/build.png" "$out/installed.png"
# The libretro core, where the build made one: where RetroArch looks.
if [ -e "$build/glyph_leaps_libretro.so" ]; then
    find "$out/prefix" -path '*/libretro/glyph_leaps_libretro.so' | grep -q . ||
        { echo "not installed: the libretro core"; exit 1; }
    [ -e "$out/prefix/share/libretro/info/glyph_leaps_libretro.info" ] ||
        { echo "not installed: the core's info file"; exit 1; }
fi
"$out/prefix/$games/glyph-leaps" --version | grep -q '^glyph-leaps '
echo "installed program draws the same board"
