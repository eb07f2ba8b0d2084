#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the game and its tests (installing what they need) and runs every test.
# A plain build leaves out the benchmarks, the probes and the soak bot: this
# asks for them all. Extra arguments go to cmake's configure step after these
# (for example -DGLYPH_SANITIZE=ON, or -DGLYPH_BUILD_BENCH=OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh test
build=${GLYPH_BUILD_DIR:-build-test}
cmake -S . -B "$build" -DBUILD_TESTING=ON -DGLYPH_BUILD_BENCH=ON -DGLYPH_BUILD_SOAK=ON "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
