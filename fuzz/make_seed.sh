#!/usr/bin/env bash
# Writes one fuzz input from a table's files (fuzz/table_reader_input.h):
# make_seed.sh OUT TABLE.DB [TABLE.PX [TABLE.MB [FIELD TABLE.Xnn TABLE.Ynn]...]]
# (TABLE.MB "-" when there is none but indexes follow).
set -euo pipefail
out=$1
shift
length() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
# One file with its length; the last one with a length past the end.
part() {
    local file=$1 last=$2
    if [ "$last" = 1 ]; then length 4294967295; elif [ "$file" = - ]; then length 0; else length "$(stat -c %s "$file")"; fi
    if [ "$file" != - ]; then cat "$file"; fi
}
: >"$out"
n=0
while [ $# -gt 0 ]; do
    n=$((n + 1))
    # After the .DB, .PX and .MB come indexes: a field byte, then two files.
    if [ $n -gt 3 ] && [ $(((n - 4) % 3)) = 0 ]; then
        printf "$(printf '\\x%02x' "$1")" >>"$out"
    else
        part "$1" $([ $# = 1 ] && echo 1 || echo 0) >>"$out"
    fi
    shift
done
