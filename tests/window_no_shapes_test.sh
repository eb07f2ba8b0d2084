#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A copy of the program without its shape files says so in the window too:
# a box over its first question until the first key, and a line naming the
# folders it looked in. The questions are text alone, so beside the program
# with its shape files the pictures differ by the box only.
#
#   window_no_shapes_test.sh PROGRAM WORK_DIR
#
# Exits 77 (skipped) when xvfb-run, xdotool or xwd is missing.
set -euo pipefail

if [[ ${1:-} == --on-display ]]; then
    shift
    program=$1 work=$2
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/config
    mkdir -p "$HOME"
    echo "leak:libdbus" >"$work/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp
    pid=
    trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null || true' EXIT
    fail() { echo "$1"; exit 1; }
    # shellcheck source=tests/window_polls.sh
    source "$(dirname "$0")/window_polls.sh"

    start 1 --data-dir "$work/data"
    poll 30 settled_other_than nothing question || fail "no question"
    answer c
    poll 30 settled_other_than nothing skill || fail "no skill question"
    kill -TERM "$pid"
    wait "$pid" || true

    program=$work/copy/glyph-leaps
    start 2 --data-dir "$work/data" 2>"$work/copy.err"
    poll 30 settled_other_than nothing boxed || fail "no question without shapes"
    same_shot question boxed && fail "no box over the question"
    xdotool key c
    poll 30 shows_as skill unboxed || fail "the box stays after a key, or the key was not the game's"
    kill -TERM "$pid"
    wait "$pid" || true
    pid=
    for folder in "$work/copy/assets" "$work/copy" "$work/share/glyph-leaps"; do
        grep -qF "$folder" "$work/copy.err" || fail "the line does not name $folder: $(cat "$work/copy.err")"
    done
    trap - EXIT
    exit 0
fi

program=${1:?usage: window_no_shapes_test.sh PROGRAM WORK_DIR}
work=${2:?usage: window_no_shapes_test.sh PROGRAM WORK_DIR}
for tool in xvfb-run xdotool xwd; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work/copy"
work=$(cd "$work" && pwd)
cp "$program" "$work/copy/glyph-leaps"
touch "$work/nothing.pixels"
xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$program" "$work"
echo "without its shape files the window says so until the first key"
