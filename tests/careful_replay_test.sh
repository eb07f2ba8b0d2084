#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The careful player's recorded game, the headless benchmark's game, must play
# again through the program exactly: the same passes, the same trace twice.
#
#   careful_replay_test.sh PLAYER PROGRAM WORK_DIR
set -euo pipefail
player=$1 program=$2 work=$3
passes=5000
rm -rf "$work"
mkdir -p "$work/record" "$work/replay"
# No score file at the start: his first game sets a record, and he must get
# through the name that it asks for.
"$player" --passes "$passes" --record "$work/game.rec" --data-dir "$work/record" >/dev/null
for i in 1 2; do
    rm -f "$work/replay/SCORE.DAT"
    "$program" --headless --replay "$work/game.rec" --data-dir "$work/replay" \
        --trace "$work/trace-$i.jsonl" >/dev/null
done
played=$(grep -c '"ev":"pass"' "$work/trace-1.jsonl")
[[ $played == "$passes" ]] || { echo "the replay played $played passes, not $passes"; exit 1; }
cmp "$work/trace-1.jsonl" "$work/trace-2.jsonl"
grep -q '"ev":"highscore"' "$work/trace-1.jsonl" || { echo "no record was set"; exit 1; }
# The player must be worth his name: more blocks filled than lives lost.
fills=$(grep -c '"ev":"fill"' "$work/trace-1.jsonl")
deaths=$(grep -c '"ev":"caught"\|"ev":"fall"' "$work/trace-1.jsonl")
((fills > 5 * deaths)) || { echo "$fills blocks filled, $deaths lives lost"; exit 1; }
echo "careful replay: $passes passes, $fills blocks filled, $deaths lives lost"
