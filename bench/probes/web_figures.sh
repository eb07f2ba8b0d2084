#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web page's figures: builds the page (tools/web.sh build), installs
# puppeteer-core as the browser test does, and measures (web_figures.mjs).
# Usage: bench/probes/web_figures.sh [SECONDS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${GLYPH_WEB_DIR:-build-web}
tools/web.sh build >/dev/null
mkdir -p "$out/npm"
cp tests/web/package.json tests/web/package-lock.json bench/probes/web_figures.mjs "$out/npm/"
(cd "$out/npm" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
node "$out/npm/web_figures.mjs" "$out" bench/probes/web_bare "$@"
