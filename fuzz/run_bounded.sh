#!/usr/bin/env bash
# A fuzz run of the table reader for a fixed time: builds the fuzz target with
# clang in its own build tree and fuzzes a copy of the seed corpus and of the
# minimal cases kept in the tests. Fails on any crash, leak, sanitizer report
# or timeout of one input. With MERGE_OUT, merges what the run found into a
# minimal corpus there (for tests/tables/fuzz_corpus/).
# usage: run_bounded.sh SOURCE_DIR BUILD_DIR [SECONDS] [MERGE_OUT]
set -euo pipefail
src=$1 build=$2 secs=${3:-60} out=${4:-}
cmake -S "$src" -B "$build" -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOMEKEEPER_FUZZ=ON -DTOMEKEEPER_TESTS=OFF \
      -DTOMEKEEPER_BENCH=OFF >/dev/null
cmake --build "$build" --target table_reader_fuzz -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src"/fuzz/corpus/* "$src"/tests/tables/fuzz_corpus/* "$work"/
# Crash inputs land in the build tree, where they outlive the run.
"$build"/bin/table_reader_fuzz -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build"/ -print_final_stats=1 "$work"
if [ -n "$out" ]; then
    mkdir -p "$out"
    "$build"/bin/table_reader_fuzz -merge=1 "$out" "$work"
fi
