#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays a game in the real window under Xvfb with real key events and takes
# the screenshots of the README: the title, the cast, the board in play, a
# ride, the game-over screen and the new-high-score screen.
# Usage: tools/window_shots.sh [program] [outdir]
set -euo pipefail
program=${1:-build/glyph-leaps}
out=${2:-docs/screenshots}
mkdir -p "$out"
data=$(mktemp -d)
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
export XDG_CONFIG_HOME=$data/config # not the player's remembered window
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
set -eu
program=$1 out=$2 data=$3
"$program" --data-dir "$data" --scale 2 & pid=$!
for i in $(seq 50); do wid=$(xdotool search --name GLYPH-LEAPS 2>/dev/null | head -1 || true); [ -n "$wid" ] && break; sleep 0.1; done
shot() { sleep "${2:-0.3}"; import -window "$wid" "$out/$1.png"; }
key() { xdotool key --window "$wid" "$@"; }
sleep 1
shot monitor-question 0
key c; sleep 0.3; key 3          # colour monitor, Beginner
shot title 0.8
key y; shot instructions 0.5
key space; sleep 0.5
# Five jumps down to the left, then up onto the left carpet stand.
for i in 1 2 3 4 5; do key Down; sleep 0.7; done
shot board 0
key Left; shot ride 0.5
sleep 2
# Three jumps up off the top: three falls and the game is over.
for i in 1 2 3; do key Up; sleep 3; done
shot gameover 0.5
key y; shot new-high-score 1
key A N N Return; sleep 2
shot replay 0.5
kill $pid
' _ "$program" "$out" "$data"
rm -rf "$data"
ls -la "$out"
