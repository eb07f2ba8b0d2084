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
# The bytes of the trace and of the sound of his game (its first 6000 ticks:
# clicks, tunes, the urn's and a level's) are the game's own: drawing,
# tracing and synthesis are made faster without changing one. A change that
# is meant shows the new digests here.
rm -f "$work/replay/SCORE.DAT"
"$program" --headless --replay "$work/game.rec" --data-dir "$work/replay" --until 6000 \
    --wav "$work/game.wav" >/dev/null
traceDigest=$(sha256sum <"$work/trace-1.jsonl" | cut -d' ' -f1)
wavDigest=$(sha256sum <"$work/game.wav" | cut -d' ' -f1)
changed=0
[[ $traceDigest == b49d72d16562c0638096d283e0505bd747099b741ab9f7e44a52dce54a1a025a ]] || { echo "the trace's bytes changed: sha256 $traceDigest"; changed=1; }
[[ $wavDigest == 24bc0a33838938c99e1d2d1d19da83de9371f53028bf6f2a760395519da67e64 ]] || { echo "the sound's bytes changed: sha256 $wavDigest"; changed=1; }
((changed == 0)) || exit 1
echo "careful replay: $passes passes, $fills blocks filled, $deaths lives lost"
