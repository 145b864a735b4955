#!/usr/bin/env bash
# Writes one fuzz input from a table's files (fuzz/table_reader_input.h):
# make_seed.sh OUT TABLE.DB [TABLE.PX [TABLE.MB]]
set -euo pipefail
out=$1 db=$2 px=${3:-} mb=${4:-}
length() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
if [ -n "$px" ]; then length "$(stat -c %s "$db")"; else length 4294967295; fi >"$out"
cat "$db" >>"$out"
if [ -n "$px" ]; then
    if [ -n "$mb" ]; then length "$(stat -c %s "$px")"; else length 4294967295; fi >>"$out"
    cat "$px" ${mb:+"$mb"} >>"$out"
fi
