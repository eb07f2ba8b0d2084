#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall as an operator installs it: `cmake --install --component hall`
# alone holds everything the server needs (its shape files found without
# --assets), SIGHUP does not stop it, its systemd unit passes
# `systemd-analyze verify` and `systemd-analyze security` (exposure 2.0 at
# most), and `cpack --config CPackHallConfig.cmake` makes the
# glyph-leaps-hall package, which lintian passes.
# Exit status 77 (skipped) when a tool is missing (tools/setup-deps.sh test
# installs them all).
# Usage: tests/hall_install_test.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1 out=$2
for tool in systemd-analyze man lintian dpkg-shlibdeps dpkg-deb file; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
rm -rf "$out" && mkdir -p "$out"
export HOME=$out/home XDG_CACHE_HOME=$out/home/.cache XDG_CONFIG_HOME=$out/home/.config
mkdir -p "$HOME"
prefix=$out/usr
cmake --install "$build" --component hall --prefix "$prefix" >/dev/null

echo "== the hall component alone"
unit=$prefix/lib/systemd/system/glyph-leaps-hall.service
for file in bin/glyph-leaps-hall share/man/man1/glyph-leaps-hall.1 lib/systemd/system/glyph-leaps-hall.service \
    share/glyph-leaps-hall/GSHP1.BAS share/glyph-leaps-hall/GSHP6.BAS; do
    [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
[ ! -e "$prefix/games" ] && [ ! -e "$prefix/share/applications" ] || { echo "the game came along"; exit 1; }
grep -qx "ExecStart=$prefix/bin/glyph-leaps-hall .*" "$unit" || { echo "the unit names another program"; exit 1; }

echo "== the installed server, started without --assets, through a SIGHUP"
"$prefix/bin/glyph-leaps-hall" --listen 127.0.0.1:0 --database "$out/hall.sqlite" \
    --scratch "$out" >"$out/log.txt" 2>"$out/stderr.txt" &
pid=$!
for _ in $(seq 100); do
    grep -q "listening on" "$out/stderr.txt" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
done
grep -q "listening on" "$out/stderr.txt" || { cat "$out/stderr.txt"; kill "$pid" 2>/dev/null; exit 1; }
kill -HUP "$pid"
sleep 0.2
kill -0 "$pid" 2>/dev/null || { echo "SIGHUP stopped the hall"; cat "$out/stderr.txt"; exit 1; }
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "SIGTERM ended the hall with status $status"; exit 1; }

echo "== systemd-analyze verify"
MANPATH=$prefix/share/man systemd-analyze verify "$unit"
echo "== systemd-analyze security"
# The threshold counts tenths: 20 is an exposure of 2.0 ("OK").
systemd-analyze security --offline=yes --threshold=20 "$unit" >"$out/security.txt" ||
    { cat "$out/security.txt"; exit 1; }
grep "Overall exposure level" "$out/security.txt"

echo "== cpack: glyph-leaps-hall"
cpack -G DEB --config "$build/CPackHallConfig.cmake" -B "$out/package" >"$out/cpack.txt"
deb=$out/package/glyph-leaps-hall_$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$build/CPackConfig.cmake")_$(dpkg --print-architecture).deb
dpkg-deb -c "$deb" >"$out/contents.txt"
for file in usr/bin/glyph-leaps-hall usr/lib/systemd/system/glyph-leaps-hall.service \
    usr/share/glyph-leaps-hall/GSHP1.BAS usr/share/man/man1/glyph-leaps-hall.1.gz; do
    grep -q " \./$file\$" "$out/contents.txt" || { echo "not in the package: $file"; exit 1; }
done
if grep -q "usr/games\|usr/share/glyph-leaps/" "$out/contents.txt"; then
    echo "the game's files are in the hall's package"
    exit 1
fi
# Read whole first: grep -q leaving early would fail the pipe.
packaged=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/system/glyph-leaps-hall.service)
grep -qx "ExecStart=/usr/bin/glyph-leaps-hall .*" <<<"$packaged" ||
    { echo "the packaged unit names another program"; exit 1; }
echo "== lintian"
lintian --pedantic --fail-on error,warning "$deb"
