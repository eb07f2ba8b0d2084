#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The web page's figures: builds the page (tools/web.sh build) and measures
# it (web_figures.mjs) with the browser test's puppeteer-core, which
# tools/setup-deps.sh test installs.
# Usage: bench/probes/web_figures.sh [SECONDS] [RUNS] [SIZES]
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${GLYPH_WEB_DIR:-build-web}
[ -f tests/web/node_modules/puppeteer-core/package.json ] || tools/setup-deps.sh test
tools/web.sh build >/dev/null
node bench/probes/web_figures.mjs "$out" bench/probes/web_bare "$@"
