#!/usr/bin/env bash
# tkr-tool on a generated catalogue: export, import into an empty catalogue,
# check, and each report, timed as whole commands (three runs each, the
# median). usage: bench/tool_bench.sh [BOOKS]   (default 100000)
set -euo pipefail
cd "$(dirname "$0")/.."
books="${1:-100000}"
bin=build/bin
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/from"
"$bin/make_catalogue" "$work/from" "$books"
"$bin/tkr-tool" -C "$work/from" export --catalogue -o "$work/books.csv"
echo "$books books, $(($(wc -l < "$work/books.csv") - 1)) rows of CSV"

median() {  # the median of three runs of the command, in seconds
  local times=()
  for _ in 1 2 3; do
    [ -n "${prepare:-}" ] && eval "$prepare"
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n 2p
}

printf '%-22s %8s\n' command seconds
printf '%-22s %8s\n' export "$(median "$bin/tkr-tool" -C "$work/from" export --catalogue -o "$work/out.csv")"
prepare="rm -rf '$work/to'; mkdir '$work/to'; '$bin/tkr-tool' -C '$work/to' init"
printf '%-22s %8s\n' import "$(median "$bin/tkr-tool" -C "$work/to" import "$work/books.csv")"
prepare=""
printf '%-22s %8s\n' check "$(median "$bin/tkr-tool" -C "$work/from" check)"
for report in title investment category author; do
  printf '%-22s %8s\n' "report $report" "$(median "$bin/tkr-tool" -C "$work/from" report "$report" -o "$work/report.txt")"
done
