#!/usr/bin/env bash
# The catalogue's speed and memory in one run, each figure beside its goal
# and, where it has one, its SQLite counterpart:
#  - program_bench: TKR's start and its memory at the main menu on
#    generated catalogues of 1,000 to 150,000 books;
#  - report_bench: the four reports in TKR against SQLite's time for the same
#    rows written to a file, at 10,000 and 150,000 books, and TKR's memory;
#  - screens_bench: a save through the book screen at 150,000 books against
#    the book writer's same durable change (after the same pause) plus one
#    redraw of the screen the save ends on, and the bytes the change writes
#    to the log;
#  - engine_bench: the first full scan in title order and the durable single
#    changes at 150,000 books against SQLite;
#  - tool_bench.sh: tkr-tool's import against SQLite's load of the same rows,
#    its backup against cp and one sync, and its memory on every command.
#
# usage: bench/speed_table.sh [BUILD_DIR] [WORK_DIR]
#   BUILD_DIR defaults to build; WORK_DIR keeps the generated catalogues and
#   each benchmark's output (default: a temporary directory, removed
#   afterwards).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=${2:-}
own=
if [[ -z "$work" ]]; then
    work=$(mktemp -d /tmp/tk-speed-table-XXXXXX)
    own=1
fi
mkdir -p "$work"
programs="$work/program_bench.txt"
reports="$work/report_bench.txt"
screens="$work/screens_bench.txt"
engine="$work/engine_bench.txt"
tool="$work/tool_bench.txt"
"$build/bin/program_bench" --books 1000,10000,100000,150000 --rounds 15 --dir "$work/catalogues" | tee "$programs"
"$build/bin/report_bench" --books 10000,150000 --repeat 3 --dir "$work/reports" | tee "$reports"
"$build/bin/screens_bench" --books 150000 --small 1000 --rounds 15 --dir "$work/screens" | tee "$screens"
rm -rf "$work/engine"  # engine_bench makes its tables anew
"$build/bin/engine_bench" --books 150000 --editions 375000 --dir "$work/engine" | tee "$engine"
bench/tool_bench.sh 150000 "$build" | tee "$tool"

# A row of program_bench's table: its figure for 1,000, 10,000, 100,000 or
# 150,000 books (column 1 to 4).
program() { awk -v row="$1" -v col="$2" 'index($0, row) == 1 { n = split(substr($0, 29), a, " "); print a[col] }' "$programs"; }
# A line of engine_bench's table: its column (1 ours, 2-5 the SQLite ways,
# 6-9 the ratios to them), after the 38 characters of its name.
engine() { awk -v row="$1" -v col="$2" 'index($0, row) == 1 { split(substr($0, 39), a, " "); print a[col]; exit }' "$engine"; }
# The syncs of the line after a change's line.
syncs() { awk -v row="$1" 'found { split(substr($0, 39), a, " "); print a[1]; exit } index($0, row) == 1 { found = 1 }' "$engine"; }
# A report's line of report_bench at a size: TKR ms, SQLite ms and their ratio.
report() {
    awk -v name="$1" -v books="$2" 'index($0, name) == 1 {
        split(substr($0, 29), a, " "); if (a[1] == books) { printf "%s ms / %s ms: %s", a[2], a[4], a[5]; exit } }' "$reports"
}
growth() { awk -v name="$1" 'index($0, name) == 1 && $0 ~ / x *[0-9.]+ / { split(substr($0, 29), a, " "); print a[1]; exit }' "$reports"; }
# TKR's memory line of report_bench at a size.
memory() { grep "^TKR memory at $1 books" "$reports" | sed "s/^TKR memory at $1 books: //"; }
# A command's line of tool_bench: its field (1 seconds, 2 peak MiB, 3 peak
# against the data files, 4 the floor's seconds, 5 the ratio to it).
tool() { awk -v name="$1" -v col="$2" 'index($0, name " ") == 1 { split(substr($0, 23), a, " "); print a[col]; exit }' "$tool"; }
# The median of a save in screens_bench's comparison, and its ratio.
save() { grep "^$1 .* against" "$screens" | sed -E 's/^[^0-9]*//'; }
log_bytes() { grep "^$1 .* to the log" "$screens" | sed -E 's/^[^0-9]*//'; }
start_1k=$(program "TKR start, warm (ms)" 1)
start_150k=$(program "TKR start, warm (ms)" 4)
start_ratio=$(echo "$start_150k / $start_1k" | bc -l)
quartile_1k=$(program "TKR start, warm, quartile" 1)
quartile_150k=$(program "TKR start, warm, quartile" 4)
quartile_ratio=$(echo "$quartile_150k / $quartile_1k" | bc -l)

cat <<EOF

| what | measured | SQLite | goal |
|---|---|---|---|
| TKR, key after the About box to the main menu, 150,000 books | ${start_150k} ms (cold: $(program "TKR start, cold (ms)" 4) ms) | | under 15 ms |
| the same, 150,000 books against 1,000 books | $(printf '%.2fx' "$start_ratio") (${start_150k} ms / ${start_1k} ms; 10,000: $(program "TKR start, warm (ms)" 2) ms, 100,000: $(program "TKR start, warm (ms)" 3) ms); lower quartiles $(printf '%.2fx' "$quartile_ratio") (${quartile_150k} ms / ${quartile_1k} ms) | | within 2 x |
| TKR's peak memory at the main menu, against the data files, 150,000 books | $(program "peak memory / data files" 4) ($(program "TKR peak memory (MiB)" 4) MiB / $(program "data files (MiB)" 4) MiB) | | under 0.5 x |
| TKR's memory around the reports, 150,000 books | $(memory 150000) | | peak under 1.5 x; after a report back at the main menu's |
| the same, 10,000 books | $(memory 10000) | | the same |
| tkr-tool's peak memory against the data files, 150,000 books: import / export / backup / check | $(tool import 3) / $(tool export 3) / $(tool backup 3) / $(tool check 3) | | under 1.5 x |
| the same, reports title / investment / category / author | $(tool "report title" 3) / $(tool "report investment" 3) / $(tool "report category" 3) / $(tool "report author" 3) | | under 1.5 x |
| Books by Title in TKR, 10,000 / 150,000 books | $(report "Books By Title" 10000) / $(report "Books By Title" 150000) | SQLite's rows to a file | at or under 1.0 x |
| Library Investment, 10,000 / 150,000 books | $(report "Library Investment Report" 10000) / $(report "Library Investment Report" 150000) | the same | at or under 1.0 x |
| Books by Category, 10,000 / 150,000 books | $(report "Books By Category" 10000) / $(report "Books By Category" 150000) | the same | at or under 1.0 x |
| Books by Author, 10,000 / 150,000 books | $(report "Books By Author" 10000) / $(report "Books By Author" 150000) | the same | at or under 1.0 x |
| growth of each report, 10,000 to 150,000 books: title / investment / category / author | $(growth "Books By Title") / $(growth "Library Investment Report") / $(growth "Books By Category") / $(growth "Books By Author") | | about x15 |
| a new book saved through the book screen (F10 to the author screen), 150,000 books, against the same change plus the author screen's redraw | $(save "book: Save (new)") | | within 1.5 x |
| a book's title changed through the book screen, 150,000 books, against the same change plus one redraw | $(save "book: Save (rewrite)") | | within 1.5 x |
| bytes written and syncs of a new book / a changed title (a row of 159 bytes) | $(log_bytes "book: Save (new)") / $(log_bytes "book: Save (rewrite)") | | a log record in proportion to the change |
| full scan in title order, first pass, 150,000 books | $(engine "full scan in title order, first pass" 1) ms | $(engine "full scan in title order, first pass" 2) / $(engine "full scan in title order, first pass" 3) / $(engine "full scan in title order, first pass" 4) / $(engine "full scan in title order, first pass" 5) ms (rollback journal, its exclusive, WAL, its exclusive): $(engine "full scan in title order, first pass" 6) / $(engine "full scan in title order, first pass" 7) / $(engine "full scan in title order, first pass" 8) / $(engine "full scan in title order, first pass" 9) | at or under 0.8 x |
| durable insert / update / delete, 150,000 books | $(engine "single insert (durable)" 1) / $(engine "single update of the title" 1) / $(engine "single delete (durable)" 1) ms, syncs $(syncs "single insert (durable)") / $(syncs "single update of the title") / $(syncs "single delete (durable)") | WAL: $(engine "single insert (durable)" 8) / $(engine "single update of the title" 8) / $(engine "single delete (durable)" 8) | at or under 1.0 x WAL |
| tkr-tool backup of 150,000 books | $(tool backup 1) s | cp and one sync: $(tool backup 4) s, $(tool backup 5) | within 2 x |
| tkr-tool import of 150,000 books | $(tool import 1) s | SQLite's load: $(tool import 4) s, $(tool import 5) | at or under 1.0 x |
EOF
if [[ -n "$own" ]]; then rm -rf "$work"; fi
