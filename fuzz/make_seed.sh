#!/usr/bin/env bash
# Writes one fuzz input from a table's files: make_seed.sh OUT TABLE.DB [TABLE.PX]
set -euo pipefail
out=$1 db=$2 px=${3:-}
if [ -n "$px" ]; then n=$(stat -c %s "$db"); else n=4294967295; fi
printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))" >"$out"
cat "$db" ${px:+"$px"} >>"$out"
