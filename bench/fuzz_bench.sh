#!/usr/bin/env bash
# The full-length fuzz run of the table reader: ten minutes unless told, in
# build/fuzz-build; with OUT, the minimal corpus of what it found is merged
# there (for tests/tables/fuzz_corpus/).
# usage: bench/fuzz_bench.sh [SECONDS] [OUT]
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
exec "$src"/fuzz/run_bounded.sh "$src" "$src"/build/fuzz-build "${1:-600}" "${2:-}"
