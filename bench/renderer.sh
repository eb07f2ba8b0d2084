#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's CPU share under Xvfb, where the GL renderer is Mesa's llvmpipe
# (a rasteriser on the CPU), with SDL's renderer as the program picks it:
# at the first question (a key wait) and replaying a recorded game at
# Beginner's pace. Each figure is the program's CPU time (all threads) over
# the time sampled, in % of one core, and the X server's beside it.
#
#   bench/renderer.sh PROGRAM [ARGUMENTS...]
#
# ARGUMENTS go to every window (e.g. --renderer gpu). BENCH_RUNS (3),
# BENCH_SECONDS (20) and BENCH_WORK (a folder of its own under /tmp) as in
# bench/run; no SDL_RENDER_DRIVER or SDL_FRAMEBUFFER_ACCELERATION is set, so
# the program's own choice is what is measured.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:?usage: bench/renderer.sh PROGRAM [ARGUMENTS...]}
shift
runs=${BENCH_RUNS:-3}
seconds=${BENCH_SECONDS:-20}
work=${BENCH_WORK:-$(mktemp -d /tmp/glyph-renderer.XXXXXX)}
mkdir -p "$work"
unset SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -p "$HOME"

# A game of about 50 s: jumps every 12 ticks, down and up the pyramid.
awk 'BEGIN {
    print "0 C 3 N"
    split("DOWN RIGHT DOWN RIGHT UP LEFT UP LEFT Y", jump, " ")
    for (i = 0; i < 75; i++) print 10 + 12 * i, jump[i % 9 + 1]
}' >"$work/game.keys"
mkdir -p "$work/record"
echo '9999999,"BENCH"' >"$work/record/SCORE.DAT"
"$program" --headless --keys "$work/game.keys" --data-dir "$work/record" \
    --record "$work/game.rec" >/dev/null

onDisplay() { xvfb-run -a -s "-screen 0 1024x768x24" "$@"; }
for what in key-wait play; do
    for i in $(seq "$runs"); do
        data=$work/data-$what-$i
        mkdir -p "$data"
        cp "$work/record/SCORE.DAT" "$data/"
        if [[ $what == play ]]; then
            onDisplay "$root/bench/run" sample 2 "$seconds" "$program" "$@" \
                --replay "$work/game.rec" --data-dir "$data" >"$work/$what-$i.txt"
        else
            onDisplay "$root/bench/run" sample 3 "$seconds" "$program" "$@" \
                --data-dir "$data" >"$work/$what-$i.txt"
        fi
        echo "$what run $i: $(cat "$work/$what-$i.txt")"
    done
    awk -v what="$what" '{ c += $2; x += $4 } END {
        printf "%s: program %.2f %%, X server %.2f %% of one core (means of %d)\n", what, c / NR, x / NR, NR }' \
        "$work"/"$what"-*.txt
done
