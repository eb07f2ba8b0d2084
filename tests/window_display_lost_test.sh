#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's display lost at "PLAY AGAIN? Y/N" after a beaten record is
# taken as a request to end: the record is saved with the name typed so far
# (none), the settings are saved, the recording gets its end and the program
# ends with status 0. Three ways to lose it, each on a virtual X server of
# its own, side by side: the connection killed (xdotool windowkill), the
# window destroyed by another client (xdotool windowclose), the server ending.
#
#   window_display_lost_test.sh PROGRAM WORK_DIR
#
# Exits 77 (skipped) when Xvfb, xdotool or xwd is missing.
set -euo pipefail

# One way, in WORK_DIR/WAY: plays to a game over that beats the record (a
# hand-made record of -1 that a score of 0 beats), then loses the display.
lose_display() {
    local way=$1
    work=$work/$way
    mkdir -p "$work/data" "$work/home"
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/config
    printf -- '-1,"X"\r\n' >"$work/data/SCORE.DAT"
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.err" &
    server=$!
    exec 3>&-
    poll_file() { [[ -s $work/display ]]; }
    fail() { echo "$way: $1"; exit 1; }
    # shellcheck source=tests/window_polls.sh
    source "$(dirname "$0")/window_polls.sh"
    poll 30 poll_file || fail "the X server did not start"
    export DISPLAY=:$(cat "$work/display")
    trap 'kill "$server" 2>/dev/null || true; [[ -n ${pid:-} ]] && kill "$pid" 2>/dev/null || true' EXIT
    start 1 --data-dir "$work/data" --record "$work/game.rec" --trace "$work/trace.jsonl" \
        2>"$work/stderr"
    to_the_board 1
    # Off the pyramid again and again, until the last life is lost.
    xdotool keydown Left
    # The trace is on disk as the question waits for its key.
    gameover() { grep -q '"ev":"gameover"' "$work/trace.jsonl"; }
    poll 60 gameover || fail "the game did not end"
    xdotool keyup Left
    case $way in
    windowkill) xdotool windowkill "$window" ;;
    windowclose) xdotool windowclose "$window" ;;
    server) kill -TERM "$server" ;;
    esac
    # Ended: gone, or a zombie waiting for its status.
    ended() { [[ ! -e /proc/$pid/stat ]] || [[ $(sed 's/.*) //' "/proc/$pid/stat") == Z* ]]; }
    poll 20 ended || fail "the program did not end"
    status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 0 ]] || fail "status $status: $(cat "$work/stderr")"
    [[ $(od -An -c "$work/data/SCORE.DAT" | tr -s ' ') == ' 0 , " " \r \n 032' ]] ||
        fail "the record was not saved: $(od -c "$work/data/SCORE.DAT")"
    [[ -f $XDG_CONFIG_HOME/glyph-leaps/settings ]] || fail "the settings were not saved"
    mkdir "$work/replay"
    printf -- '-1,"X"\r\n' >"$work/replay/SCORE.DAT"
    "$program" --headless --replay "$work/game.rec" --data-dir "$work/replay" \
        2>"$work/replay.err" || fail "the recording does not replay: $(cat "$work/replay.err")"
    grep -q "display is gone" "$work/stderr" || fail "nothing said: $(cat "$work/stderr")"
}

if [[ ${1:-} == --way ]]; then
    way=$2 program=$3 work=$4
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
    echo "leak:libdbus" >"$work/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp
    lose_display "$way"
    exit 0
fi

program=${1:?usage: window_display_lost_test.sh PROGRAM WORK_DIR}
work=${2:?usage: window_display_lost_test.sh PROGRAM WORK_DIR}
for tool in Xvfb xdotool xwd; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
pids=()
for way in windowkill windowclose server; do
    bash "$0" --way "$way" "$program" "$work" >"$work/$way.out" 2>&1 &
    pids+=($!)
done
failed=0
for i in 0 1 2; do wait "${pids[$i]}" || failed=1; done
cat "$work"/*.out
((failed == 0)) || exit 1
echo "a display lost at the question after a record keeps the record, the settings and the recording"
