#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The long soak in full: builds the soak bot under AddressSanitizer and
# UndefinedBehaviorSanitizer and plays a million main-loop passes (or as many
# as asked).
#
#   tests/soak/soak.sh [PASSES [SEED]]
#
# GLYPH_BUILD_DIR picks the build folder (default build-asan, the one CI's
# sanitizer run uses).
set -euo pipefail
cd "$(dirname "$0")/../.."
passes=${1:-1000000}
seed=${2:-1}
tools/setup-deps.sh test
build=${GLYPH_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -DGLYPH_SANITIZE=ON -DGLYPH_BUILD_BENCH=OFF -DGLYPH_BUILD_SOAK=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target soak
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/soak" --passes "$passes" --seed "$seed"
