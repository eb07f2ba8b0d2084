#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The start's figures (docs/performance.md): the time of a short headless run
# beside programs that do nothing, bare and linked with the libraries the game
# loads, so that the loader's share shows apart from the game's own work.
#
#   bench/startup.sh
#
# Settings (environment): BENCH_BUILD_DIR (build-bench), START_RUNS (200:
# starts of each program a round), START_ROUNDS (5: rounds, the programs taking
# turns in each; the median round is shown).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
runs=${START_RUNS:-200} rounds=${START_ROUNDS:-5}
work=$(realpath -m "$build/startup")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLYPH_BUILD_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target glyph-leaps bare_start bare_start_window \
    bare_start_linked >/dev/null
rm -rf "$work" && mkdir -p "$work/data"
# The monitor question, the skill, no instructions, and Escape: the game's
# first board, then the game over (84 ticks, a few hundred trace lines).
printf '0 C\n1 1\n2 N\n3 ESC\n' >"$work/keys"
game=("$build/glyph-leaps" --headless --keys "$work/keys" --data-dir "$work/data")
"${game[@]}" >/dev/null

names=(game bare window linked)
declare -A program=([game]=glyph-leaps [bare]=bare_start [window]=bare_start_window
    [linked]=bare_start_linked)
command() { # NAME: the command line of the program so named
    if [[ $1 == game ]]; then echo "${game[@]}"; else echo "$build/${program[$1]}"; fi
}
# One round of one program: "elapsed user system" in ms a start.
round() {
    local line
    read -r -a line <<<"$(command "$1")"
    local TIMEFORMAT='%R %U %S'
    { time (for ((i = 0; i < runs; i++)); do "${line[@]}" >/dev/null; done); } 2>&1 |
        awk -v n="$runs" '{ printf "%.3f %.3f %.3f\n", 1000 * $1 / n, 1000 * $2 / n, 1000 * $3 / n }'
}
for ((r = 0; r < rounds; r++)); do
    for name in "${names[@]}"; do round "$name" >>"$work/$name.txt"; done
done
median() { sort -n -k1,1 "$work/$1.txt" | awk -v m="$(((rounds + 1) / 2))" 'NR == m'; }

echo "== $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), commit" \
    "$(git rev-parse --short HEAD 2>/dev/null || echo '?'); $runs starts a round," \
    "median of $rounds rounds (ms a start: elapsed, user, system)"
declare -A elapsed
for name in "${names[@]}"; do
    read -r e u s <<<"$(median "$name")"
    elapsed[$name]=$e
    libraries=$(ldd "$build/${program[$name]}" | wc -l)
    printf '   %-8s %7s %7s %7s   %2d shared objects\n' "$name" "$e" "$u" "$s" "$libraries"
done
awk -v g="${elapsed[game]}" -v b="${elapsed[bare]}" -v w="${elapsed[window]}" \
    -v l="${elapsed[linked]}" 'BEGIN {
    printf "   the process alone (bare)                  %6.2f ms\n", b
    printf "   loading SDL2, libpng and what they need   %6.2f ms\n", w - b
    printf "   loading cpp-httplib, OpenSSL, brotli      %6.2f ms\n", l - w
    printf "   the game itself (game - linked)           %6.2f ms\n", g - l
}'
