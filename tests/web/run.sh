#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The browser test (ctest web_browser): builds the page with emscripten,
# installs puppeteer-core from npm and plays the page in Debian's Chromium.
# Usage: tests/web/run.sh PROGRAM ASSETS_DIR OUTPUT_DIR [WERROR]
# Exits 77 (skipped) when emscripten, Chromium or npm is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1 assets=$2 out=$3 werror=${4:-OFF}
chromium=${CHROMIUM:-$(command -v chromium || true)}
for tool in emcmake node npm; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (tools/setup-deps.sh test)"; exit 77; }
done
[ -n "$chromium" ] || { echo "skipped: chromium is missing (tools/setup-deps.sh test)"; exit 77; }
mkdir -p "$out"
GLYPH_WEB_DIR="$out/site" GLYPH_WEB_ASSETS="$assets" GLYPH_WERROR="$werror" \
    "$here/../../tools/web.sh" build >"$out/web-build.log" 2>&1 || { cat "$out/web-build.log"; exit 1; }
# The test's own packages, as package-lock.json has them; no browser download.
mkdir -p "$out/npm"
cp "$here/package.json" "$here/package-lock.json" "$here/browser_test.mjs" "$out/npm/"
(cd "$out/npm" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
CHROMIUM="$chromium" node "$out/npm/browser_test.mjs" "$out/site" "$program" "$assets" "$out/results"
