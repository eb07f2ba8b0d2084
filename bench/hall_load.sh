#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hall's load figures (docs/performance.md): the cost of verifying a
# ten-hour game, then N clients sending real recordings of games of several
# lengths to a glyph-leaps-hall on 127.0.0.1 for a fixed time while readers
# ask for the ranking, and 8 clients on kept connections sending a game the
# hall has, on SQLite and on a PostgreSQL started here (as nobody
# when run as root) in a scratch folder.
#
#   bench/hall_load.sh
#
# Settings (environment): BENCH_BUILD_DIR (build-bench), HALL_CLIENTS (8),
# HALL_READERS (2), HALL_SECONDS (20), HALL_WORKERS (the cores), HALL_HOURS
# (10: the long game's hours of play at skill 1).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
clients=${HALL_CLIENTS:-8} readers=${HALL_READERS:-2} seconds=${HALL_SECONDS:-20}
workers=${HALL_WORKERS:-$(nproc)} hours=${HALL_HOURS:-10}
work=$(realpath -m "$build/hall-load")
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGLYPH_BUILD_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target careful_player glyph-leaps-hall hall_load >/dev/null
rm -rf "$work" && mkdir -p "$work"
[ "$(id -u)" -ne 0 ] || chmod o+x "$work" "$(dirname "$work")"

echo "== recordings by the careful player, skill 1"
# At skill 1 a pass is two ticks: an hour of play is 18.2065 * 3600 / 2 passes.
long=$(awk -v h="$hours" 'BEGIN { printf "%d", h * 18.2065 * 3600 / 2 }')
for passes in 2000 20000 100000 "$long"; do
    mkdir -p "$work/data-$passes"
    "$build/careful_player" --passes "$passes" --skill 1 --seed "$passes" \
        --record "$work/game-$passes.rec" --data-dir "$work/data-$passes" >/dev/null
    echo "$passes passes: $(stat -c %s "$work/game-$passes.rec") bytes"
done

echo "== the cost of verifying a $hours-hour game"
"$build/hall_load" verify "$work/game-$long.rec" --assets "$build/assets"

serve() { # database, log
    "$build/glyph-leaps-hall" --listen 127.0.0.1:0 --database "$1" --workers "$workers" \
        --queue 64 --rate 1000000 --burst 1000000 --address-cpu 1000000 --behind-proxy --max-games 100000 \
        --scratch "$work" >"$2" 2>"$2.err" &
    pid=$!
    for _ in $(seq 200); do
        port=$(sed -n 's/.*listening on http:\/\/127.0.0.1:\([0-9]*\).*/\1/p' "$2.err")
        [ -n "$port" ] && return
        sleep 0.05
    done
    echo "the hall did not start: $(cat "$2.err")"
    exit 1
}
run_load() { # name
    # Kept connections first, on a game new to the hall: it is kept, and each
    # copy after it is answered from the recording kept, with no replay.
    "$build/hall_load" kept --port "$port" --clients 8 --seconds 5 "$work/game-2000.rec"
    "$build/hall_load" load --port "$port" --clients "$clients" --readers "$readers" \
        --seconds "$seconds" "$work/game-2000.rec" "$work/game-20000.rec" "$work/game-100000.rec"
    kill -TERM "$pid"
    wait "$pid" || true
}

echo "== SQLite: $clients clients, $readers readers, $workers workers, $seconds s"
serve "$work/hall.sqlite" "$work/sqlite.log"
run_load sqlite

echo "== PostgreSQL: the same"
bin=/usr/lib/postgresql/15/bin
if [ ! -x "$bin/initdb" ]; then
    echo "skipped: Debian's postgresql package is not installed"
    exit 0
fi
# The server's data, socket and log in a folder of its own under the system's
# temporary folder, mode 0755: as root it runs as nobody, who may not reach a
# build tree inside a home folder. The log is kept in $work at the end.
pg=$(mktemp -d "${TMPDIR:-/tmp}/glyph-pg-XXXXXX") socket=$pg
chmod 755 "$pg"
as=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$pg"
    as=(runuser -u nobody --)
fi
(cd / && "${as[@]}" "$bin/initdb" -D "$pg/data" -U hall --auth=trust -E UTF8 --no-locale >/dev/null)
(cd / && "${as[@]}" "$bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w \
    -o "-p 5432 -k $socket -c listen_addresses=''" start >/dev/null)
trap '(cd / && "${as[@]}" "$bin/pg_ctl" -D "$pg/data" -m fast -w stop >/dev/null)
    cp "$pg/server.log" "$work/postgresql-server.log" 2>/dev/null; rm -rf "$pg"' EXIT
createdb -h "$socket" -p 5432 -U hall hall
serve "postgresql:///hall?host=$socket&port=5432&user=hall" "$work/postgresql.log"
run_load postgresql
