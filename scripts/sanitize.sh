#!/usr/bin/env bash
# Builds everything with the address and undefined-behaviour sanitizers into
# build-asan/ and runs every test there: a bad read or write, a leak or any
# undefined behaviour ends the program that meets it, and so fails its test
# (the programs the end-to-end tests start are built the same way).
# usage: scripts/sanitize.sh [JOBS]   (default: the number of processors)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOMEKEEPER_TESTS=ON -DTOMEKEEPER_BENCH=OFF \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j"$jobs"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
ctest --test-dir build-asan --output-on-failure -j"$jobs"
