#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build needs, when they are missing.
# As root it installs them; otherwise it prints the apt-get line and stops.
# Usage: tools/setup-deps.sh [play|test|fuzz|bench|web]
set -euo pipefail
what=${1:-play}
packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev libcli11-dev)
if [ "$what" = test ]; then
    packages+=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps python3)
    # The package test: the validators a distribution runs, and what
    # cpack -G DEB and lintian need.
    packages+=(desktop-file-utils appstream appstream-util man-db lintian dpkg-dev file gzip)
    # The browser test: emscripten builds the page, Chromium plays it.
    packages+=(emscripten chromium)
fi
if [ "$what" = web ]; then
    packages+=(emscripten)
fi
if [ "$what" = bench ]; then
    # bench/run: the benchmarks, the window under Xvfb, /usr/bin/time and ps.
    packages+=(libbenchmark-dev xvfb xauth time procps)
fi
if [ "$what" = fuzz ]; then
    # libFuzzer and the sanitizers' runtimes come with clang.
    packages+=(clang-14 libclang-rt-14-dev)
fi
# Node.js and npm drive the browser test; a machine may have them from
# elsewhere than Debian (npm comes inside such a nodejs package).
if [ "$what" = test ] && ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || true
    apt-get install -y -qq "${missing[@]}"
else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
