#!/usr/bin/env bash
# tkr-tool on a generated catalogue, each command timed as a whole (three
# runs, the median) with its peak resident memory (the largest of the runs)
# against the data files, and beside its floor in the same run:
#  - export, check and each report;
#  - import of the exported rows into an empty catalogue, against SQLite's
#    load of the same rows (the sqlite3 shell, WAL, synchronous=FULL): the
#    CSV read into a staging table, then one transaction filling a table of
#    books (indexed by title and by category) and one of editions (indexed
#    by publisher, cover and location), the authors kept with their book;
#  - backup into a new directory, against copying the data files with cp
#    and one sync of their file system at the end.
# usage: bench/tool_bench.sh [BOOKS] [BUILD_DIR]   (default 100000, build)
#   Prints one line per command: seconds, peak MiB, peak / data files, and
#   the floor and the ratio to it where it has one.
set -euo pipefail
cd "$(dirname "$0")/.."
books="${1:-100000}"
bin="${2:-build}/bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/from"
"$bin/make_catalogue" "$work/from" "$books"
"$bin/tkr-tool" -C "$work/from" export --catalogue -o "$work/books.csv"
data_kib=$(du -sk "$work/from" | cut -f1)
echo "$books books, $(($(wc -l < "$work/books.csv") - 1)) rows of CSV, data files $((data_kib / 1024)) MiB"

# Runs the command three times (after $prepare, untimed, each time); sets
# secs to the median of the times and kib to the largest peak memory (0 for
# a function of this script, a floor).
measure() {
  local times=() peak=0
  for _ in 1 2 3; do
    [ -n "${prepare:-}" ] && eval "$prepare"
    local start end k
    start=$(date +%s.%N)
    if [ "$(type -t "$1")" = function ]; then
      "$@" > /dev/null 2>&1
      k=0
    else
      /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null 2>&1
      k=$(tail -1 "$work/rss")
    fi
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
    if (( k > peak )); then peak=$k; fi
  done
  secs=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 2p)
  kib=$peak
}

row() {  # name [floor seconds]
  local floor="${2:-}"
  printf '%-22s %8.3f %9.1f %9.2fx' "$1" "$secs" "$(echo "$kib / 1024" | bc -l)" "$(echo "$kib / $data_kib" | bc -l)"
  [ -n "$floor" ] && printf ' %10.3f %9.2fx' "$floor" "$(echo "$secs / $floor" | bc -l)"
  printf '\n'
}

lite_load() {
  sqlite3 "$work/lite.db" > /dev/null <<SQL
PRAGMA journal_mode=WAL;
PRAGMA synchronous=FULL;
CREATE TEMP TABLE rows(title, isbn, category, comment, authors, edition, copyright, publisher, cover, price,
                       copies, location);
.import --csv --skip 1 $work/books.csv rows
BEGIN;
CREATE TABLE books(code INTEGER PRIMARY KEY, title TEXT, isbn TEXT, category TEXT, comment TEXT, authors TEXT);
INSERT INTO books(title, isbn, category, comment, authors)
  SELECT title, isbn, category, comment, authors FROM rows GROUP BY title, isbn ORDER BY min(rowid);
CREATE INDEX books_title ON books(title);
CREATE INDEX books_category ON books(category);
CREATE TABLE editions(book INTEGER, edition INTEGER, copyright TEXT, publisher TEXT, cover TEXT, price REAL,
                      copies INTEGER, location TEXT, PRIMARY KEY(book, edition)) WITHOUT ROWID;
INSERT OR IGNORE INTO editions
  SELECT b.code, r.edition, r.copyright, r.publisher, r.cover, r.price, r.copies, r.location
  FROM rows r JOIN books b ON b.title = r.title AND b.isbn = r.isbn WHERE r.edition <> '';
CREATE INDEX editions_publisher ON editions(publisher);
CREATE INDEX editions_cover ON editions(cover);
CREATE INDEX editions_location ON editions(location);
COMMIT;
SQL
}

copy_and_sync() {
  mkdir "$work/copy"
  cp "$work"/from/* "$work/copy/"
  sync -f "$work/copy"
}

printf '%-22s %8s %9s %10s %10s %10s\n' command seconds "peak MiB" "/ data" floor "/ floor"
prepare="rm -f '$work'/lite.db*"
measure lite_load
lite_secs=$secs
prepare="rm -rf '$work/copy'"
measure copy_and_sync
copy_secs=$secs
prepare="rm -rf '$work/to'; mkdir '$work/to'; '$bin/tkr-tool' -C '$work/to' init"
measure "$bin/tkr-tool" -C "$work/to" import "$work/books.csv"
row import "$lite_secs"
prepare="rm -rf '$work/backup'"
measure "$bin/tkr-tool" -C "$work/from" backup "$work/backup"
row backup "$copy_secs"
prepare=""
measure "$bin/tkr-tool" -C "$work/from" export --catalogue -o "$work/out.csv"
row export
measure "$bin/tkr-tool" -C "$work/from" check
row check
for report in title investment category author; do
  measure "$bin/tkr-tool" -C "$work/from" report "$report" -o "$work/report.txt"
  row "report $report"
done
echo "floors: import against SQLite's load of the same rows; backup against cp and one sync"
