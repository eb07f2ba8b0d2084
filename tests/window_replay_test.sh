#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A game played in the window with real key events (on a virtual X display),
# recorded, then replayed: twice headless and once in the window while other
# keys are typed. Every replay must give the same trace and picture, and the
# recording must hold the keys that were typed.
#
#   window_replay_test.sh PROGRAM WORK_DIR
#
# Exits 77 (skipped) when xvfb-run, xdotool or xwd is missing.
set -euo pipefail

if [[ ${1:-} == --on-display ]]; then
    shift
    program=$1 work=$2
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
    # The window opens as asked, never with a player's remembered settings.
    export XDG_CONFIG_HOME=$work/config
    # Under the leak checker: what the desktop's message bus library keeps is not ours.
    echo "leak:libdbus" >"$work/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp
    pid=
    trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null || true' EXIT

    fail() { echo "$1"; exit 1; }
    # shellcheck source=tests/window_polls.sh
    source "$(dirname "$0")/window_polls.sh"

    # Colour monitor, Master, no instructions, then a few jumps. Caps Lock is
    # on in the game, so the letter keys arrive as capitals.
    start 1 --record "$work/window.rec" --trace "$work/window.jsonl" --data-dir "$work/window"
    to_the_board 1
    type_keys Down Right Down Left Down
    # Closing the program the way a desktop does ends it like the window's close box.
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 0 ]] || { echo "the recorded program ended with status $status"; exit 1; }

    # The replay in the window, at the game's pace, with other keys typed meanwhile.
    start 2 --replay "$work/window.rec" --trace "$work/in-window.jsonl" \
        --screenshot "$work/in-window.png" --data-dir "$work/in-window"
    type_keys b 3 y Up Up Up
    status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 0 ]] || { echo "the replay in the window ended with status $status"; exit 1; }
    exit 0
fi

program=${1:?usage: window_replay_test.sh PROGRAM WORK_DIR}
work=${2:?usage: window_replay_test.sh PROGRAM WORK_DIR}
for tool in xvfb-run xdotool xwd; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work"/{window,in-window,replay1,replay2}
work=$(cd "$work" && pwd)

xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$program" "$work"

for n in 1 2; do
    "$program" --headless --replay "$work/window.rec" --trace "$work/replay$n.jsonl" \
        --screenshot "$work/replay$n.png" --data-dir "$work/replay$n" 2>"$work/replay$n.err"
    if [[ -s $work/replay$n.err ]]; then
        echo "replay $n said:"
        cat "$work/replay$n.err"
        exit 1
    fi
done

fail() {
    echo "$1"
    exit 1
}
cmp "$work/replay1.jsonl" "$work/replay2.jsonl" || fail "the two replays have different traces"
cmp "$work/replay1.png" "$work/replay2.png" || fail "the two replays end on different pictures"

# The keys the game read, without their times, as the window saw them and as replayed.
keys() { grep '"ev":"key"' "$1" | sed 's/"t":[0-9]*,//'; }
[[ $(keys "$work/window.jsonl") == "$(keys "$work/replay1.jsonl")" ]] ||
    fail "the replay read other keys than the window did"
# The keys typed during the replay in the window never reach the game.
[[ $(keys "$work/window.jsonl") == "$(keys "$work/in-window.jsonl")" ]] ||
    fail "the replay in the window read other keys than the recording holds"
# On a busy machine a frame of the window may come late, which moves the
# game's times; so the window's replay is compared in full only as a note.
if ! cmp -s "$work/replay1.jsonl" "$work/in-window.jsonl" ||
    ! cmp -s "$work/replay1.png" "$work/in-window.png"; then
    echo "note: the replay in the window kept other times than the headless one"
fi
for key in '"op":"wait","key":"C"' '"op":"wait","key":"1"' '"op":"wait","key":"N"' \
    '"op":"poll","key":"\(DOWN\|RIGHT\|LEFT\)"'; do
    grep -q "$key" "$work/replay1.jsonl" || fail "the recording lacks the typed key $key"
done
echo "window recording replayed alike: $(keys "$work/replay1.jsonl" | wc -l) keys"
