#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the game and its tests (installing what they need) and runs every test.
# A plain build leaves out the benchmarks, the probes and the soak bot: this
# asks for them all. Extra arguments go to cmake's configure step after these
# (for example -DGLYPH_SANITIZE=ON, or -DGLYPH_BUILD_BENCH=OFF).
# After ctest's summary it lists every skipped test with the reason it gave;
# with GLYPH_ACCEPTED_SKIPS naming a file of accepted reasons (.ci/run gives
# .ci/accepted-skips), a skip for any other reason fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh test
build=${GLYPH_BUILD_DIR:-build-test}
cmake -S . -B "$build" -DBUILD_TESTING=ON -DGLYPH_BUILD_BENCH=ON -DGLYPH_BUILD_SOAK=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
status=0
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --output-junit test-results.xml || status=$?
results="$build/test-results.xml"
if [ -f "$results" ]; then
    tools/skipped_tests.py "$results" ${GLYPH_ACCEPTED_SKIPS:+--accept "$GLYPH_ACCEPTED_SKIPS"} || status=1
fi
exit "$status"
