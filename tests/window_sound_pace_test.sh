#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A sound device that calls back late never holds the game: on SDL's disk
# driver, whose callbacks come 0.6 s apart, the first jump of a Beginner's
# game (its clicks waited for in the foreground) lasts one pass of 6 ticks,
# as with any device or none. Run in the real window on a virtual X display.
#
#   window_sound_pace_test.sh PROGRAM WORK_DIR
#
# Exits 77 (skipped) when xvfb-run, xdotool or xwd is missing.
set -euo pipefail

if [[ ${1:-} == --on-display ]]; then
    shift
    program=$1 work=$2
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
    export SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=600 SDL_DISKAUDIOFILE=$work/sound.raw
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/config
    mkdir -p "$HOME"
    echo "leak:libdbus" >"$work/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp
    pid=
    trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null || true' EXIT
    fail() { echo "$1"; exit 1; }
    # shellcheck source=tests/window_polls.sh
    source "$(dirname "$0")/window_polls.sh"

    start 1 --trace "$work/trace.jsonl" --data-dir "$work/data"
    to_the_board 3
    xdotool key Down
    landed() { grep -q '"ev":"tone"[^}]*"f":40' "$work/trace.jsonl"; }
    poll 30 landed || fail "no landing click in the trace"
    kill -TERM "$pid"
    wait "$pid" || true
    pid=
    # The click in the air and the landing's, a pass apart.
    ticks=$(grep '"ev":"tone"' "$work/trace.jsonl" | grep -m 2 -E '"f":(60|40)' |
        sed 's/.*"t":\([0-9]*\).*/\1/')
    read -r -d '' air landing <<<"$ticks" || true
    [[ $((landing - air)) == 6 ]] ||
        fail "the jump's pass lasted $((landing - air)) ticks (clicks at $air and $landing)"
    trap - EXIT
    exit 0
fi

program=${1:?usage: window_sound_pace_test.sh PROGRAM WORK_DIR}
work=${2:?usage: window_sound_pace_test.sh PROGRAM WORK_DIR}
for tool in xvfb-run xdotool xwd; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$program" "$work"
echo "a late sound device leaves the jump's pass at 6 ticks"
