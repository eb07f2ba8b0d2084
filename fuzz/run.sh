#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (in build-fuzz, with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time from the seed
# corpus in fuzz/corpus/<target>. Fails when any target finds a crash, a leak,
# undefined behaviour or a hang; the input that did it is kept in
# build-fuzz/findings/.
#
# Usage: fuzz/run.sh [target...]   (default: every fuzz/*_fuzz.cpp)
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_CXX      the clang++ to build with (default clang++-14)
#   FUZZ_BUILD_DIR  (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh fuzz

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build-fuzz}
cxx=${FUZZ_CXX:-clang++-14}

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DGLYPH_FUZZ=ON -DGLYPH_SANITIZE=ON \
    -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_targets

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in fuzz/*_fuzz.cpp; do
        name=$(basename "$source" .cpp)
        targets+=("${name%_fuzz}")
    done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

failed=()
for target in "${targets[@]}"; do
    program="$build/fuzz_$target"
    if [ ! -x "$program" ]; then
        echo "== fuzz $target: skipped, not built (the hall's libraries are missing)"
        continue
    fi
    seeds="fuzz/corpus/$target"
    # New inputs go to a corpus of the build's own; the seeds stay as they are.
    work="$build/corpus/$target"
    findings="$build/findings/$target"
    log="$build/logs/$target.log"
    mkdir -p "$work" "$findings" "$(dirname "$log")"
    args=(-max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
    [ -f "fuzz/dict/$target.dict" ] && args+=(-dict="fuzz/dict/$target.dict")
    corpora=("$work")
    [ -d "$seeds" ] && corpora+=("$seeds")

    echo "== fuzz $target (${seconds} s)"
    status=0
    "$program" "${args[@]}" "${corpora[@]}" >"$log" 2>&1 || status=$?
    # The last status line: executions, coverage (edges and features), corpus.
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true
    grep -E '^stat::number_of_executed_units' "$log" || true
    if [ "$status" -ne 0 ]; then
        echo "!! fuzz $target failed (exit $status); the input is in $findings/"
        grep -nE 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 || true
        tail -60 "$log"
        failed+=("$target")
    fi
done

echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found something in: ${failed[*]}"
    exit 1
fi
