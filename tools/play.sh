#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the game (installing what the build needs) and plays it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh play
cmake -S . -B build -DBUILD_TESTING=OFF >/dev/null
# The program and what `cmake --install build` installs beside it (the shape
# files come with the program), so that installing after playing works.
cmake --build build -j"$(nproc)" --target glyph-leaps icons
exec build/glyph-leaps "$@"
