#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Games played through the Linux program and through the Windows program
# under Wine, each in a folder of its own: every file they leave (traces,
# pictures, WAVs, recordings, SCORE.DAT) and all they print must be the same
# bytes. The caller sets up Wine (WINEPREFIX, WINEDEBUG).
#
#   compare_test.sh LINUX_PROGRAM WINDOWS_PROGRAM HOLD_LOCK_EXE WORK_DIR
set -euo pipefail
linux=$(realpath "$1") windows=$(realpath "$2") hold_lock=$(realpath "$3") work=$4
rm -rf "$work"
mkdir -p "$work"
data_dir=$(cd "$(dirname "$0")/../data" && pwd)

# Runs one side in $work/GAME/SIDE with the arguments (relative names);
# prints to printed.txt, the exit status to status.txt.
play() {
    local game=$1 side=$2
    shift 2
    local dir=$work/$game/$side status=0
    mkdir -p "$dir/data"
    cp -r "$work/$game/input/." "$dir/" 2>/dev/null || true
    if [ "$side" = linux ]; then
        (cd "$dir" && "$linux" "$@" >printed.txt 2>&1) || status=$?
    else
        (cd "$dir" && wine "$windows" "$@" >printed.txt 2>&1) || status=$?
    fi
    echo "$status" >"$dir/status.txt"
}

both() {
    local game=$1
    shift
    play "$game" linux "$@"
    play "$game" windows "$@"
}

failed=0
compare() {
    local game=$1 files
    files=$(cd "$work/$game/linux" && find . -type f | wc -l)
    if diff -r "$work/$game/linux" "$work/$game/windows" >"$work/$game.diff"; then
        echo "same: $game ($files files)"
    else
        echo "DIFFERENT: $game"
        cat "$work/$game.diff"
        failed=1
    fi
}

# Game 1: no record yet; title and instructions, three falls, a new record
# typed as ANN, a second game, N. Recorded.
mkdir -p "$work/record/input"
{
    echo "0 C"
    echo "1 1"
    echo "2 shot:title.png"
    echo "3 Y"
    echo "4 shot:instructions.png"
    echo "5 SPACE"
    echo "6 DOWN"
    for t in $(seq 7 300); do echo "$t UP"; done
    echo "400 shot:gameover.png"
    echo "401 Y"
    echo "402 shot:highscore.png"
    echo '403 "ANN" ENTER'
    for t in $(seq 405 700); do echo "$t UP"; done
    echo "800 N"
} >"$work/record/input/keys.txt"
both record --headless --keys keys.txt --trace trace.jsonl --screenshot end.png --wav sound.wav \
    --record game.rec --data-dir data
compare record

# Game 2: game 1's recording (made by the Linux program) replayed.
mkdir -p "$work/replay/input"
cp "$work/record/linux/game.rec" "$work/replay/input/"
both replay --headless --replay game.rec --trace trace.jsonl --screenshot end.png --wav sound.wav \
    --data-dir data
compare replay

# Game 3: a recording made by release 1.0.0.
mkdir -p "$work/old-recording/input"
cp "$data_dir/recorded_by_1.0.0.rec" "$work/old-recording/input/game.rec"
both old-recording --headless --replay game.rec --trace trace.jsonl --screenshot end.png \
    --wav sound.wav --data-dir data
compare old-recording

# Game 4: a record on the disk that the game does not beat, left as it is.
mkdir -p "$work/kept-record/input/data"
printf '99999,"ZED"\r\n\x1a' >"$work/kept-record/input/data/SCORE.DAT"
{
    echo "0 C 2 N"
    for t in $(seq 10 4 400); do echo "$t DOWN"; done
    echo "500 N"
} >"$work/kept-record/input/keys.txt"
both kept-record --headless --keys keys.txt --trace trace.jsonl --screenshot end.png --data-dir data
compare kept-record

# Game 5: 60,000 ticks of keys at random (a fixed seed), Beginner.
mkdir -p "$work/random/input"
awk 'BEGIN {
    split("UP DOWN LEFT RIGHT I U Z X Y N ENTER", keys, " ");
    s = 12345; t = 0;
    print "0 C 3 N";
    while (t < 60000) {
        s = (s * 1103515245 + 12345) % 2147483648;
        t += 1 + int(s / 65536) % 9;
        print t, keys[1 + int(s / 256) % 11];
    }
}' >"$work/random/input/keys.txt"
both random --headless --keys keys.txt --until 60000 --trace trace.jsonl --screenshot end.png \
    --wav sound.wav --data-dir data
compare random

# Games 6 and 7: two copies share one data folder and save at once. While
# the lock is held from outside (as a third copy in the middle of its save
# would), A ends its first game with a record of 200 and B its game with 100;
# both wait, saying so. Let go, they save in either order and the higher
# record is the one kept. What they print names the folder in the system's
# own way, so it is looked at rather than compared.
two_copies() {
    local side=$1 dir=$work/two-copies/$1 run hold waited=0 a b
    mkdir -p "$dir/a" "$dir/b" "$dir/data"
    cp "$work/record/input/keys.txt" "$dir/a/keys.txt"
    {
        echo "0 C"
        echo "1 1"
        echo "3 Y"
        echo "5 SPACE"
        echo "6 DOWN"
        for t in $(seq 7 300); do echo "$t LEFT"; done
        echo "401 Y"
        echo '403 "BOB" ENTER'
        echo "500 N"
    } >"$dir/b/keys.txt"
    if [ "$side" = linux ]; then
        run=("$linux")
        flock "$dir/data/SCORE.DAT.lock" sh -c ': >"$1.held"; while [ ! -e "$2" ]; do sleep 0.05; done' \
            sh "$dir/data/SCORE.DAT.lock" "$dir/gate" &
    else
        run=(wine "$windows")
        wine "$hold_lock" "$dir/data/SCORE.DAT.lock" "$dir/gate" &
    fi
    hold=$!
    while [ ! -e "$dir/data/SCORE.DAT.lock.held" ] && [ $waited -lt 600 ]; do sleep 0.1; waited=$((waited + 1)); done
    rm -f "$dir/data/SCORE.DAT.lock.held"
    for copy in a b; do
        (cd "$dir/$copy" && timeout 120 "${run[@]}" --headless --keys keys.txt --trace trace.jsonl \
            --data-dir ../data >printed.txt 2>&1; echo $? >status.txt) &
        eval "$copy=\$!"
    done
    waited=0
    until grep -q "waiting for another copy" "$dir/a/printed.txt" 2>/dev/null &&
        grep -q "waiting for another copy" "$dir/b/printed.txt" 2>/dev/null; do
        [ $waited -lt 600 ] || { echo "$side: the copies never waited for the lock"; break; }
        sleep 0.1
        waited=$((waited + 1))
    done
    : >"$dir/gate"
    wait "$a" "$b" "$hold"
    rm -f "$dir/gate"
    for copy in a b; do
        grep -q "waiting for another copy" "$dir/$copy/printed.txt" ||
            { echo "$side: copy $copy did not say that it waits"; failed=1; }
        mv "$dir/$copy/printed.txt" "$work/two-copies/$side-$copy-printed.txt"
    done
}
two_copies linux
two_copies windows
compare two-copies
grep -q '"name":"BOB"' "$work/two-copies/windows/b/trace.jsonl" || { echo "B set no record"; failed=1; }
[ "$(cat "$work/two-copies/windows/data/SCORE.DAT")" = "$(printf '200,"ANN"\r\n\x1a')" ] ||
    { echo "the higher record was not kept"; failed=1; }

# The new record of game 1 is on the disk, as the score file format says.
[ "$(od -An -c "$work/record/windows/data/SCORE.DAT" | tr -s ' ')" = \
    "$(printf '200,"ANN"\r\n\x1a' | od -An -c | tr -s ' ')" ] || { echo "game 1 saved no record"; failed=1; }
exit $failed
