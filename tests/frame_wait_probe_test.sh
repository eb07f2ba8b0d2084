#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/run's frame-wait probe measures and ends on a virtual X display,
# with its figures in the lines bench/run reads, and it ends when it is told
# to (SIGTERM) in the middle of its waits.
#
#   frame_wait_probe_test.sh PROBE WORK_DIR
#
# Exits 77 (skipped) when xvfb-run is missing.
set -euo pipefail
probe=$1 work=$2
command -v xvfb-run >/dev/null || { echo "no xvfb-run"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 SDL_AUDIODRIVER=dummy
export XDG_CONFIG_HOME=$work/config
fail() { echo "$1"; exit 1; }

timeout -k 5 60 xvfb-run -a "$probe" --waits 5 --passes 5 >"$work/figures.txt" 2>"$work/errors.txt" ||
    fail "the probe did not end with its figures (status $?): $(cat "$work/errors.txt")"
for line in '^waits 5 late_us median ' '^passes 5 skill 1 expected_ticks 2 off_length 0 ' \
    '^pass_waits 10 late_us median ' '^clock_drift_us '; do
    grep -q "$line" "$work/figures.txt" || fail "no line $line in: $(cat "$work/figures.txt")"
done

# Told to end while it waits, it ends at its next wait.
timeout -k 5 60 xvfb-run -a "$probe" --waits 100000 --passes 0 >/dev/null 2>&1 &
runner=$!
# The probe itself, under timeout and xvfb-run.
probePid() {
    ps -eo pid=,ppid=,comm= | awk -v root="$runner" '
        { parent[$1] = $2; name[$1] = $3 }
        END {
            for (p in name) {
                if (name[p] != "frame_wait_prob") continue
                for (q = p; q in parent && q != root && q > 1; q = parent[q]) {}
                if (q == root) print p
            }
        }'
}
pid=
for _ in $(seq 100); do
    pid=$(probePid)
    [[ -n $pid ]] && break
    sleep 0.1
done
[[ -n $pid ]] || fail "the probe did not start"
sleep 1
kill -TERM "$pid"
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    fail "the probe went on after SIGTERM"
fi
wait "$runner" || true
echo "frame wait probe: $(tr '\n' ';' <"$work/figures.txt")"
