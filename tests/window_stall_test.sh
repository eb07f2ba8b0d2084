#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A stall of the window (the program stopped by SIGSTOP for a second, as
# Ctrl-Z and fg or a suspended machine do) is no time of the game's: a game
# recorded in the window across a stall replays headless with the window's
# own times, and a replay in the window across a stall still follows its
# recording to the end.
#
#   window_stall_test.sh PROGRAM WORK_DIR
#
# Exits 77 (skipped) when xvfb-run, xdotool or xwd is missing.
set -euo pipefail

if [[ ${1:-} == --on-display ]]; then
    shift
    program=$1 work=$2
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
    export XDG_CONFIG_HOME=$work/config
    echo "leak:libdbus" >"$work/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp
    pid=
    trap '[[ -n $pid ]] && kill -CONT "$pid" 2>/dev/null && kill "$pid" 2>/dev/null || true' EXIT

    fail() { echo "$1"; exit 1; }
    # shellcheck source=tests/window_polls.sh
    source "$(dirname "$0")/window_polls.sh"

    stall() {
        kill -STOP "$pid"
        sleep 1
        kill -CONT "$pid"
    }

    # Recorded across a stall in play.
    start 1 --record "$work/window.rec" --trace "$work/window.jsonl" --data-dir "$work/window"
    answer c
    answer 1
    answer n
    poll 30 keeps_changing board || fail "the figures do not move"
    type_keys Down Right
    stall
    type_keys Down Left Down
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 0 ]] || fail "the recorded program ended with status $status"

    # Replayed in the window across a stall.
    start 2 --replay "$work/window.rec" --trace "$work/in-window.jsonl" --data-dir "$work/in-window"
    poll 30 keeps_changing replay || fail "the replay's figures do not move"
    stall
    status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 0 ]] || fail "the replay in the window ended with status $status after a stall"
    exit 0
fi

program=${1:?usage: window_stall_test.sh PROGRAM WORK_DIR}
work=${2:?usage: window_stall_test.sh PROGRAM WORK_DIR}
for tool in xvfb-run xdotool xwd; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work"/{window,in-window,replay}
work=$(cd "$work" && pwd)

xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$program" "$work"

"$program" --headless --replay "$work/window.rec" --trace "$work/replay.jsonl" \
    --data-dir "$work/replay"

# The tick of every pass, in order: the window's own against the headless
# replay's. A loaded machine may end a frame of the window a tick or two
# late; the stall's second would be eighteen ticks.
passTicks() { grep '"ev":"pass"' "$1" | sed 's/.*"t":\([0-9]*\).*/\1/'; }
paste <(passTicks "$work/window.jsonl") <(passTicks "$work/replay.jsonl") | awk '
    NF < 2 { print "the replay has another number of passes than the window"; bad = 1; exit }
    { d = $1 - $2; if (d < 0) d = -d; if (d > most) { most = d; at = NR } }
    END {
        if (bad) exit 1
        if (most > 2) { printf "pass %d of the window is %d ticks off its replay\n", at, most; exit 1 }
        printf "window recording across a stall replays with its own times (%d passes, at most %d ticks apart)\n", NR, most
    }'
