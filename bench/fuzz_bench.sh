#!/usr/bin/env bash
# The full-length fuzz run of the table reader: builds the fuzz target with
# clang in its own build tree, fuzzes for SECONDS (ten minutes unless told)
# from the seed corpus and the minimal cases kept in the tests, and fails on
# any finding. With OUT, merges what it found into a minimal corpus there
# (for tests/tables/fuzz_corpus/).
# usage: bench/fuzz_bench.sh [SECONDS] [OUT]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-600} out=${2:-}
build=$src/build/fuzz-build
cmake -S "$src" -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOMEKEEPER_FUZZ=ON -DTOMEKEEPER_TESTS=OFF \
      -DTOMEKEEPER_BENCH=OFF >/dev/null
cmake --build "$build" --target table_reader_fuzz -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src"/fuzz/corpus/* "$work"/
cp "$src"/tests/tables/fuzz_corpus/* "$work"/ 2>/dev/null || true
# Crash inputs land in the build tree, where they outlive the run.
"$build"/bin/table_reader_fuzz -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build"/ -print_final_stats=1 "$work"
if [ -n "$out" ]; then
    mkdir -p "$out"
    "$build"/bin/table_reader_fuzz -merge=1 "$out" "$work"
fi
