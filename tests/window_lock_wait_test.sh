#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A beaten record saved while another copy of the game holds the record's
# lock (flock, as that copy's save would): the window goes on, says over the
# picture that it waits, shows the keys on F1, and SIGTERM ends the wait at
# once, the record saved with its name all the same. In the real window on a
# virtual X display.
#
#   window_lock_wait_test.sh PROGRAM WORK_DIR
#
# Exits 77 (skipped) when xvfb-run, xdotool, xwd or flock is missing.
set -euo pipefail

if [[ ${1:-} == --on-display ]]; then
    shift
    program=$1 work=$2
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/config
    mkdir -p "$HOME" "$work/data"
    echo "leak:libdbus" >"$work/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp
    # A hand-made record of -1, which the score of any game beats.
    printf -- '-1,"X"\r\n' >"$work/data/SCORE.DAT"
    # This shell is the other copy: it holds the lock on a descriptor of
    # its own, which the program does not inherit.
    exec 9>"$work/data/SCORE.DAT.lock"
    flock -n 9
    pid=
    trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null || true' EXIT
    fail() { echo "$1"; exit 1; }
    # shellcheck source=tests/window_polls.sh
    source "$(dirname "$0")/window_polls.sh"

    start 1 --data-dir "$work/data" --trace "$work/trace.jsonl" 2>"$work/stderr" 9>&-
    to_the_board 1
    # Off the pyramid again and again, until the last life is lost.
    xdotool keydown Left
    gameover() { grep -q '"ev":"gameover"' "$work/trace.jsonl"; }
    poll 60 gameover || fail "the game did not end"
    xdotool keyup Left
    answer n
    type_keys a b Return
    waits() { grep -q "waiting for another copy" "$work/stderr"; }
    poll 30 waits || fail "the save did not wait: $(cat "$work/stderr")"
    poll 30 settled_other_than nothing waiting || fail "the window shows nothing"
    xdotool key F1
    poll 10 shows_other_than waiting keys || fail "F1 showed nothing while the save waited"
    xdotool key F1
    poll 10 shows_as waiting back || fail "the box of the wait is not there after F1"
    kill -TERM "$pid"
    # Ended: gone, or a zombie waiting for its status.
    ended() { [[ ! -e /proc/$pid/stat ]] || [[ $(sed 's/.*) //' "/proc/$pid/stat") == Z* ]]; }
    poll 10 ended || fail "SIGTERM did not end the wait"
    status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 0 ]] || fail "status $status: $(cat "$work/stderr")"
    [[ $(head -c 6 "$work/data/SCORE.DAT") == '0,"AB"' ]] ||
        fail "the record was not saved: $(od -c "$work/data/SCORE.DAT")"
    grep -q "asked to end" "$work/stderr" || fail "nothing said of the wait given up: $(cat "$work/stderr")"
    exec 9>&-
    trap - EXIT
    exit 0
fi

program=${1:?usage: window_lock_wait_test.sh PROGRAM WORK_DIR}
work=${2:?usage: window_lock_wait_test.sh PROGRAM WORK_DIR}
for tool in xvfb-run xdotool xwd flock; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
touch "$work/nothing.pixels"
xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$program" "$work"
echo "the window goes on while the record waits for another copy's save, and SIGTERM ends the wait"
