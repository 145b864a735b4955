#!/usr/bin/env bash
# Each man page renders with man -l, and neither groff nor man warns of
# anything in it.
#   man_pages_test.sh PAGE...
set -euo pipefail
export LC_ALL=C.UTF-8 MANWIDTH=80
warnings=$(mktemp)
trap 'rm -f "$warnings"' EXIT
failed=0
for page in "$@"; do
    groff -ww -man -z "$page" 2>"$warnings"
    rendered=$(man --warnings -l "$page" 2>>"$warnings")
    if [[ -s $warnings ]]; then
        echo "$page:" >&2
        cat "$warnings" >&2
        failed=1
    fi
    name=$(basename "$page" .1)
    if ! grep -q "^NAME" <<<"$rendered" || ! grep -qi -- "^ *$name\b" <<<"$rendered"; then
        echo "$page: man -l did not render its NAME section" >&2
        failed=1
    fi
done
exit $failed
