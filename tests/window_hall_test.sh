#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window with --hall on a virtual X display: a game played with real key
# events to its GAME OVER is sent to a glyph-leaps-hall on 127.0.0.1 and
# ranked there at the score the window's trace shows; with the hall down the
# same play goes on to the next game. --hall is remembered in the settings.
# A hall of the test's own that answers without end, then not at all: the
# window plays on, and its end waits for that hall a second at most.
#
#   window_hall_test.sh PROGRAM HALL_PROGRAM ASSETS_DIR WORK_DIR
#
# Exits 77 (skipped) when xvfb-run, xdotool, xwd or curl is missing.
set -euo pipefail

if [[ ${1:-} == --on-display ]]; then
    shift
    program=$1 hall=$2 assets=$3 work=$4
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
    export XDG_CONFIG_HOME=$work/config HOME=$work/home USER=windowplayer TMPDIR=$work/tmp
    echo "leak:libdbus" >"$work/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$work/lsan.supp
    pid= hallpid=
    trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; [[ -n $hallpid ]] && kill "$hallpid" 2>/dev/null; true' EXIT
    fail() { echo "$1"; exit 1; }
    # shellcheck source=tests/window_polls.sh
    source "$(dirname "$0")/window_polls.sh"

    "$hall" --listen 127.0.0.1:0 --database "$work/hall.sqlite" --assets "$assets" \
        --scratch "$work/hall-scratch" >"$work/hall.log" 2>"$work/hall.err" &
    hallpid=$!
    url=
    for _ in $(seq 200); do
        # The shell may not have made hall.err yet: a failed read is no address yet.
        url=$(sed -n 's/.*listening on \(http:\/\/127.0.0.1:[0-9]*\).*/\1/p' "$work/hall.err" 2>/dev/null || true)
        [[ -n $url ]] && break
        sleep 0.05
    done
    [[ -n $url ]] || fail "the hall did not start: $(cat "$work/hall.err")"

    # Plays from the first question to GAME OVER: off the pyramid, board after board.
    play_to_game_over() {
        local run=$1 trace=$2
        shift 2
        "$program" --scale 1 --trace "$trace" "$@" 2>"$work/window$run.err" &
        pid=$!
        window=$(timeout 30 xdotool search --sync --onlyvisible --name GLYPH-LEAPS | head -n 1) || true
        [[ -n $window ]] || fail "the window did not show"
        xdotool mousemove --window "$window" 20 20
        poll 30 shows_something "start$run" || fail "the window shows nothing"
        for key in c 1 n; do
            xdotool key "$key"
            sleep 0.5
        done
        for _ in $(seq 120); do
            grep -q '"ev":"gameover"' "$trace" 2>/dev/null && return
            xdotool key Up
            sleep 0.4
        done
        fail "run $run: no GAME OVER"
    }

    play_to_game_over 1 "$work/one.jsonl" --hall "$url" --data-dir "$work/data1"
    score=$(sed -n 's/.*"ev":"gameover".*"score":\([0-9.e+-]*\).*/\1/p' "$work/one.jsonl" | head -n 1)
    ranked=
    for _ in $(seq 100); do
        ranked=$(curl -s "$url/api/scores?skill=1")
        grep -q '"name":"windowplayer"' <<<"$ranked" && break
        sleep 0.1
    done
    grep -q "\"name\":\"windowplayer\",\"score\":$score," <<<"$ranked" ||
        fail "the window's game is not in the hall at $score: $ranked"
    kill -TERM "$pid"
    wait "$pid" || true
    pid=
    grep -q "^hall=$url$" "$work/config/glyph-leaps/settings" || fail "--hall was not remembered"
    # The name's claim, kept for the hall and the name in a file only the
    # player reads, and said nowhere else.
    claim=$(sed -n "s|^claim=$url \([A-Za-z0-9_-]*\) windowplayer$|\1|p" "$work/config/glyph-leaps/settings")
    [[ -n $claim ]] || fail "the name's claim was not kept: $(cat "$work/config/glyph-leaps/settings")"
    [[ $(stat -c %a "$work/config/glyph-leaps/settings") == 600 ]] || fail "the claim is readable by others"
    ! grep -q -- "$claim" "$work/window1.err" "$work/one.jsonl" || fail "the claim was shown"

    # The hall down: the remembered hall is replaced by one nobody answers at.
    kill "$hallpid"
    wait "$hallpid" || true
    hallpid=
    play_to_game_over 2 "$work/two.jsonl" --hall http://127.0.0.1:9 --data-dir "$work/data2"
    boards=$(grep -c '"ev":"board"' "$work/two.jsonl")
    sleep 1
    xdotool key y
    for _ in $(seq 50); do
        (($(grep -c '"ev":"board"' "$work/two.jsonl") > boards)) && break
        sleep 0.1
    done
    (($(grep -c '"ev":"board"' "$work/two.jsonl") > boards)) ||
        fail "the next game did not start with the hall down"
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    [[ $status == 0 ]] || fail "the program ended with status $status with the hall down"
    # The recording the window made for the hall is gone with it.
    [[ -z $(ls -A "$TMPDIR") ]] || fail "left in the temporary folder: $(ls -A "$TMPDIR")"

    # A hall that sends an endless answer to the first game, and never
    # answers the second. The recording a killed window left is swept.
    python3 -c '
import socket, sys, threading, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(8)
print(listener.getsockname()[1], flush=True)
def answer(connection, first):
    connection.recv(65536)
    if first:
        connection.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"4000\r\n" + b"[" * 0x4000 + b"\r\n"
        try:
            while True:
                connection.sendall(chunk)
        except OSError:
            return
    time.sleep(3600)
first = True
while True:
    connection, _ = listener.accept()
    threading.Thread(target=answer, args=(connection, first), daemon=True).start()
    first = False
' >"$work/bad-hall.port" &
    hallpid=$!
    poll 10 test -s "$work/bad-hall.port" || fail "the test's own hall did not start"
    badurl=http://127.0.0.1:$(cat "$work/bad-hall.port")
    sleep 1000 &
    killed=$!
    kill -KILL "$killed"
    wait "$killed" 2>/dev/null || true
    echo GLREC >"$TMPDIR/glyph-leaps-session-$killed.rec"
    play_to_game_over 3 "$work/three.jsonl" --hall "$badurl" --data-dir "$work/data3"
    [[ ! -e $TMPDIR/glyph-leaps-session-$killed.rec ]] || fail "a killed window's recording was left"
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "the window ended at an endless answer: $(cat "$work/window3.err")"
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    ((rss < 400000)) || fail "the window holds $rss KiB after an endless answer"
    xdotool key y
    for _ in $(seq 120); do
        (($(grep -c '"ev":"gameover"' "$work/three.jsonl") > 1)) && break
        xdotool key Up
        sleep 0.4
    done
    (($(grep -c '"ev":"gameover"' "$work/three.jsonl") > 1)) || fail "run 3: no second GAME OVER"
    sleep 1 # the second game is with the hall that never answers
    xdotool key n
    quit=$(date +%s%N)
    poll 10 eval '! kill -0 "$pid" 2>/dev/null' || fail "the program stays after the quit key"
    took=$((($(date +%s%N) - quit) / 1000000))
    status=0
    wait "$pid" || status=$?
    pid=
    ((took < 3000)) || fail "the program ended $took ms after the quit key"
    [[ $status == 0 ]] || fail "the program ended with status $status: $(cat "$work/window3.err")"
    grep -q "the last game was not sent to the hall" "$work/window3.err" ||
        fail "the end did not say the game was not sent: $(cat "$work/window3.err")"
    [[ -z $(ls -A "$TMPDIR") ]] || fail "left in the temporary folder: $(ls -A "$TMPDIR")"
    echo "the window's game was ranked at $score; with the hall down the game went on;" \
        "an endless hall was given up and a silent one let the program end in $took ms"
    exit 0
fi

program=${1:?usage: window_hall_test.sh PROGRAM HALL_PROGRAM ASSETS_DIR WORK_DIR}
hall=${2:?} assets=${3:?} work=${4:?}
for tool in xvfb-run xdotool xwd curl; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
rm -rf "$work"
mkdir -p "$work"/{config,home,tmp,hall-scratch}
work=$(cd "$work" && pwd)
xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --on-display "$program" "$hall" "$assets" "$work"
