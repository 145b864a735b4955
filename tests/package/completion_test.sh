#!/usr/bin/env bash
# tkr-tool's bash completion, sourced into a plain bash and called as bash
# calls it: the commands, their options and operands, the table names.
#   completion_test.sh COMPLETION_FILE
set -uo pipefail
# shellcheck source=/dev/null
source "$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/sub"
touch "$dir/books.csv" "$dir/notes.txt" "$dir/OTHER.DB"
cd "$dir" || exit 1

failed=0
# The words of the command line (the last is the word being completed, maybe
# empty), then what the completion must offer, in any order.
check() {
    local line=$1 want=$2
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tkr_tool tkr-tool "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
    want=$(printf '%s\n' $want | sort | xargs)
    if [[ $got != "$want" ]]; then
        echo "\"$line\": offered [$got], wanted [$want]" >&2
        failed=1
    fi
}

check "tkr-tool " "init demo export import report find check backup help"
check "tkr-tool ex" "export"
check "tkr-tool -C sub i" "init import"
check "tkr-tool -" "-C --help --version"
check "tkr-tool -C s" "sub"
check "tkr-tool export --table " "SETUP BOOKHDR BOOKDET BOOKAUTH CATLKP PUBLKP COVLKP LOCLKP OTHER"
check "tkr-tool export --table BOOK" "BOOKHDR BOOKDET BOOKAUTH"
check "tkr-tool -C sub export --table O" ""
HOME=$dir check "tkr-tool -C ~ export --table O" "OTHER"
check "tkr-tool export --" "--table --catalogue --bom --unprotected --help"
check "tkr-tool export --table CATLKP -o b" "books.csv"
check "tkr-tool import " "books.csv sub"
check "tkr-tool import --d" "--dry-run"
check "tkr-tool report " "title investment category author"
check "tkr-tool report -o books.csv i" "investment"
check "tkr-tool find --" "--csv --help"
check "tkr-tool backup --" "--tar --help"
check "tkr-tool check --" "--help"
check "tkr-tool help re" "report"
exit $failed
