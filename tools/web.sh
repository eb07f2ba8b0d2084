#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The game in a web page.
#   tools/web.sh build   builds the page into build-web/: index.html, glyph-leaps.js
#                        and .wasm, the manifest, its icons and the service worker,
#                        each with a .gz (and a .br where brotli is installed)
#                        beside it for a static host
#   tools/web.sh serve   serves build-web/ on http://127.0.0.1:8000/ (PORT=... for
#                        another), compressed where the browser takes it
# GLYPH_WEB_DIR names another output folder; GLYPH_WEB_ASSETS a folder that
# already holds the shape files and GLYPH_MAKE_ICON the icon drawer (else a
# native build makes them); GLYPH_WERROR=ON builds with warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${GLYPH_WEB_DIR:-build-web}
case "${1:-}" in
build)
    command -v emcmake >/dev/null || { echo "emscripten is missing: tools/setup-deps.sh web" >&2; exit 1; }
    # Whole paths from here on: the output folder may be given either way.
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    # Debian's emscripten finds its JavaScript parser among the system's node modules.
    export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
    assets=${GLYPH_WEB_ASSETS:-} make_icon=${GLYPH_MAKE_ICON:-}
    if [ -z "$assets" ] || [ -z "$make_icon" ]; then
        cmake -S . -B "$out/native" -DGLYPH_BUILD_BENCH=OFF >/dev/null
        cmake --build "$out/native" --target shape_files make_icon -j"$(nproc)" >/dev/null
        assets=${assets:-$out/native/assets}
        make_icon=${make_icon:-$out/native/make_icon}
    fi
    emcmake cmake -S . -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release \
        -DGLYPH_WEB_ASSETS="$(realpath "$assets")" -DGLYPH_WERROR="${GLYPH_WERROR:-OFF}" >/dev/null
    cmake --build "$out/wasm" -j"$(nproc)"
    for f in index.html glyph-leaps.js glyph-leaps.wasm; do
        cp "$out/wasm/page/$f" "$out/$f"
    done
    cp src/frontends/web/manifest.webmanifest "$out/"
    "$make_icon" --web "$out"
    # The service worker caches the page under the name of this build, so
    # that a changed build is a new cache, taken at the next start.
    files=(index.html glyph-leaps.js glyph-leaps.wasm manifest.webmanifest
        icon-192.png icon-512.png icon-maskable-512.png)
    version=$(cd "$out" && cat "${files[@]}" | sha256sum | cut -c1-16)
    sed "s/@VERSION@/$version/" src/frontends/web/service_worker.js >"$out/service_worker.js"
    for f in "${files[@]}" service_worker.js; do
        gzip -9 -n -c "$out/$f" >"$out/$f.gz"
        if command -v brotli >/dev/null; then
            brotli -q 11 -f -o "$out/$f.br" "$out/$f"
        else
            rm -f "$out/$f.br"
        fi
    done
    echo "The page is in $out/: tools/web.sh serve"
    ;;
serve)
    [ -f "$out/index.html" ] || { echo "Nothing built yet: tools/web.sh build" >&2; exit 1; }
    port=${PORT:-8000}
    exec python3 tools/web_serve.py "$out" "$port"
    ;;
*)
    echo "usage: tools/web.sh build|serve" >&2
    exit 2
    ;;
esac
