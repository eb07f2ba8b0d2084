#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The browser test (ctest web_browser): builds the page with emscripten and
# plays it in Debian's Chromium through puppeteer-core, which the setup step
# installs beside this script (tools/setup-deps.sh test: npm ci here).
# Usage: tests/web/run.sh PROGRAM ASSETS_DIR OUTPUT_DIR [WERROR [MAKE_ICON]]
# Exits 77 (skipped), saying why, when emscripten, Node.js, Chromium or
# puppeteer-core is missing; it never reaches for the network itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1 assets=$2 out=$3 werror=${4:-OFF} make_icon=${5:-}
chromium=${CHROMIUM:-$(command -v chromium || true)}
for tool in emcmake node; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (tools/setup-deps.sh test)"; exit 77; }
done
[ -n "$chromium" ] || { echo "skipped: chromium is missing (tools/setup-deps.sh test)"; exit 77; }
[ -f "$here/node_modules/puppeteer-core/package.json" ] || {
    echo "skipped: puppeteer-core is not installed in tests/web (tools/setup-deps.sh test installs it from npm)"
    exit 77
}
mkdir -p "$out"
GLYPH_WEB_DIR="$out/site" GLYPH_WEB_ASSETS="$assets" GLYPH_MAKE_ICON="$make_icon" GLYPH_WERROR="$werror" \
    "$here/../../tools/web.sh" build >"$out/web-build.log" 2>&1 || { cat "$out/web-build.log"; exit 1; }
# Chromium's profile and everything else of the run stay in the output folder.
export HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" XDG_CACHE_HOME="$out/home/.cache"
mkdir -p "$HOME"
CHROMIUM="$chromium" TMPDIR="$out" node "$here/browser_test.mjs" "$out/site" "$program" "$assets" "$out/results"
# Touch screens of every size, both orientations.
CHROMIUM="$chromium" TMPDIR="$out" node "$here/touch_test.mjs" "$out/site" "$out/touch"
# The page with the hall server, when this build made one.
hall="$(dirname "$program")/glyph-leaps-hall"
if [ -x "$hall" ]; then
    CHROMIUM="$chromium" TMPDIR="$out" node "$here/hall_test.mjs" "$out/site" "$program" "$hall" "$assets" "$out/hall"
else
    echo "the page with the hall: skipped, this build has no glyph-leaps-hall"
fi
