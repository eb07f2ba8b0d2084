#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The game in a web page.
#   tools/web.sh build   builds the page into build-web/ (index.html, glyph-leaps.js, .wasm)
#   tools/web.sh serve   serves build-web/ on http://127.0.0.1:8000/ (PORT=... for another)
# GLYPH_WEB_DIR names another output folder; GLYPH_WEB_ASSETS a folder that
# already holds the shape files (else a native build makes them);
# GLYPH_WERROR=ON builds with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${GLYPH_WEB_DIR:-build-web}
case "${1:-}" in
build)
    command -v emcmake >/dev/null || { echo "emscripten is missing: tools/setup-deps.sh web" >&2; exit 1; }
    # Debian's emscripten finds its JavaScript parser among the system's node modules.
    export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
    assets=${GLYPH_WEB_ASSETS:-}
    if [ -z "$assets" ]; then
        cmake -S . -B "$out/native" -DGLYPH_BUILD_TESTS=OFF -DGLYPH_BUILD_BENCH=OFF >/dev/null
        cmake --build "$out/native" --target shape_files -j"$(nproc)" >/dev/null
        assets=$PWD/$out/native/assets
    fi
    emcmake cmake -S . -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release \
        -DGLYPH_WEB_ASSETS="$(realpath "$assets")" -DGLYPH_WERROR="${GLYPH_WERROR:-OFF}" >/dev/null
    cmake --build "$out/wasm" -j"$(nproc)"
    for f in index.html glyph-leaps.js glyph-leaps.wasm; do
        cp "$out/wasm/page/$f" "$out/$f"
    done
    echo "The page is in $out/: tools/web.sh serve"
    ;;
serve)
    [ -f "$out/index.html" ] || { echo "Nothing built yet: tools/web.sh build" >&2; exit 1; }
    port=${PORT:-8000}
    echo "Playing at http://127.0.0.1:$port/ (Ctrl-C stops)"
    exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$out"
    ;;
*)
    echo "usage: tools/web.sh build|serve" >&2
    exit 2
    ;;
esac
