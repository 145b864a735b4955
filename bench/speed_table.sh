#!/usr/bin/env bash
# The engine's speed in one run: program_bench (TKR and install through the
# pseudo-terminal on generated catalogues of 10,000, 100,000 and 150,000
# books) and engine_bench (the engine against SQLite at 100,000 books), then
# their figures gathered into one table, each beside its goal.
#
# usage: bench/speed_table.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR defaults to build; WORK_DIR keeps the generated catalogues
#   (default: a temporary directory, removed afterwards).
set -euo pipefail
build=${1:-build}
work=${2:-}
own=
if [[ -z "$work" ]]; then
    work=$(mktemp -d /tmp/tk-speed-table-XXXXXX)
    own=1
fi
mkdir -p "$work"
programs="$work/program_bench.txt"
engine="$work/engine_bench.txt"
"$build/bin/program_bench" --books 10000,100000,150000 --rounds 5 --dir "$work/catalogues" | tee "$programs"
"$build/bin/engine_bench" --dir "$work/engine" | tee "$engine"

# A row of program_bench's table: its figure for 10,000, 100,000 or
# 150,000 books (column 1, 2 or 3).
program() { awk -v row="$1" -v col="$2" 'index($0, row) == 1 { n = split(substr($0, 29), a, " "); print a[col] }' "$programs"; }
# A line of engine_bench's table: its column (1 ours, 2-5 the SQLite ways,
# 6-9 the ratios to them), after the 38 characters of its name.
engine() { awk -v row="$1" -v col="$2" 'index($0, row) == 1 { split(substr($0, 39), a, " "); print a[col]; exit }' "$engine"; }
# The syncs of the line after a change's line.
syncs() { awk -v row="$1" 'found { split(substr($0, 39), a, " "); print a[1]; exit } index($0, row) == 1 { found = 1 }' "$engine"; }

install=$(grep '"1. Install Data Files"' "$programs")
install_ms=$(sed -E 's/.*: ([0-9]+) ms in install.*/\1/' <<<"$install")
install_step=$(grep -A1 '"1. Install Data Files"' "$programs" | tail -1 | sed 's/^ *the step: //')
install_end=$(grep -A2 '"1. Install Data Files"' "$programs" | tail -1 | sed "s/^ *the engine's end after it: //")

cat <<EOF

| what | measured | goal |
|---|---|---|
| TKR, key after the About box to the main menu, 150,000 books | $(program "TKR start, warm (ms)" 3) ms (cold: $(program "TKR start, cold (ms)" 3) ms) | under 100 ms |
| the same at 100,000 books / 10,000 books | $(program "TKR start, warm (ms)" 2) ms / $(program "TKR start, warm (ms)" 1) ms | under 70 ms / under 10 ms |
| the same at 100,000 books, against reading all its data files once | $(program "start / read all, warm" 2) (cold: $(program "start / read all, cold" 2)) | within 7 x |
| peak resident memory at 100,000 books, against the data files | $(program "peak memory / data files" 2) | under 1.5 x |
| syncs per durable insert into BOOKHDR | $(syncs "single insert (durable)") (update $(syncs "single update of the title"), delete $(syncs "single delete (durable)")) | 1, at most 2 |
| durable insert / update / delete at 100,000 books, against SQLite WAL, synchronous=FULL | $(engine "single insert (durable)" 8) / $(engine "single update of the title" 8) / $(engine "single delete (durable)" 8) | at or under 1.0 x |
| the same against SQLite with a rollback journal and exclusive locking | $(engine "single insert (durable)" 7) / $(engine "single update of the title" 7) / $(engine "single delete (durable)" 7) | under 1.0 x |
| full scan in title order, first pass, against SQLite with exclusive locking and a cache holding the file | $(engine "full scan in title order, first pass" 7) (rollback journal) / $(engine "full scan in title order, first pass" 9) (WAL) | under 1.0 x |
| a new lookup entry saved in the lookup editor (key to redrawn screen), 100,000 books | $(program "lookup entry save (ms)" 2) ms, $(program "lookup save / sync floor" 2) one append and sync of a small file | under 1 ms, within 3 x |
| install, "1. Install Data Files" at 100,000 books | ${install_ms} ms; the step: ${install_step}; the end: ${install_end} | under 0.5 s, one commit a table |
EOF
if [[ -n "$own" ]]; then rm -rf "$work"; fi
