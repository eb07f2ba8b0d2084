#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the build needs, when they are missing.
# As root it installs them; otherwise it prints the apt-get line and stops.
# Usage: tools/setup-deps.sh [play|test|fuzz|bench|web|hall|libretro]
set -euo pipefail
what=${1:-play}
packages=(cmake g++ make pkg-config libsdl2-dev libpng-dev libcli11-dev)
# The window's hall client (GLYPH_HALL_CLIENT, on by default): HTTP and JSON.
packages+=(libcpp-httplib-dev nlohmann-json3-dev)
if [ "$what" = test ]; then
    packages+=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps python3)
    # The package test: the validators a distribution runs, and what
    # cpack -G DEB and lintian need.
    packages+=(desktop-file-utils appstream appstream-util man-db lintian dpkg-dev file gzip)
    # The browser test: emscripten builds the page, Chromium plays it.
    packages+=(emscripten brotli chromium)
    # The libretro core's tests: its header, and Debian's RetroArch with the
    # session bus it wants.
    packages+=(retroarch retroarch-dev dbus-daemon)
fi
if [ "$what" = libretro ]; then
    # The libretro core (glyph_leaps_libretro.so): libretro.h; RetroArch to play it.
    packages+=(retroarch-dev retroarch)
fi
# The hall server (glyph-leaps-hall): HTTP (libmicrohttpd serves,
# cpp-httplib is the window's client), JSON, SQLite and PostgreSQL's client
# library, ICU for names that look alike; its tests also start a PostgreSQL
# server of their own, and nginx in front of the hall as the README shows it.
hall=(libmicrohttpd-dev libcpp-httplib-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libicu-dev)
if [ "$what" = hall ]; then
    packages+=("${hall[@]}")
fi
if [ "$what" = test ]; then
    # systemd-analyze checks the hall's unit.
    packages+=("${hall[@]}" postgresql util-linux nginx systemd)
fi
if [ "$what" = web ]; then
    # brotli: the .br files beside the page's files, where it is installed.
    packages+=(emscripten brotli)
fi
if [ "$what" = bench ]; then
    # bench/run: the benchmarks, the window under Xvfb, /usr/bin/time and ps.
    packages+=(libbenchmark-dev xvfb xauth time procps)
    # The libretro core's figures: RetroArch beside a trivial core, keys by xdotool.
    packages+=(retroarch retroarch-dev dbus-daemon xdotool)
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
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq || true
        apt-get install -y -qq "${missing[@]}"
    else
        echo "Missing packages. Install them with:" >&2
        echo "  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi
# The browser test's own npm packages (puppeteer-core, no browser download),
# as tests/web/package-lock.json has them, installed beside it. Without the
# registry the browser test says it is skipped, and the rest goes on.
if [ "$what" = test ]; then
    web=$(cd "$(dirname "$0")/../tests/web" && pwd)
    if ! cmp -s "$web/package-lock.json" "$web/node_modules/.installed-lock.json" 2>/dev/null; then
        if (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund \
            --loglevel=error >/dev/null); then
            cp "$web/package-lock.json" "$web/node_modules/.installed-lock.json"
        else
            echo "setup-deps: npm ci in tests/web failed: the browser test will be skipped" >&2
        fi
    fi
fi
