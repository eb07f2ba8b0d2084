#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the game and its tests (installing what they need) and runs every test.
# Extra arguments go to cmake's configure step (for example -DGLYPH_SANITIZE=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh test
build=${GLYPH_BUILD_DIR:-build-test}
cmake -S . -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
