#!/usr/bin/env bash
# Checks that each program's --help synopsis (the lines from "Synopsis:" to
# the next empty line) says what the SYNOPSIS section of its manual page
# says, as groff formats it: the same lines, blanks and empty lines aside.
#
# Usage: synopsis_test.sh GROFF MAN_DIR BIN_DIR
set -euo pipefail
groff=$1 man_dir=$2 bin=$3

# Drops indentation and empty lines.
squeeze() { sed -e 's/^[[:space:]]*//' -e '/^$/d'; }

help_synopsis() {
  "$bin/$1" --help | sed -n '/^Synopsis:$/,/^$/p' | sed '1d' | squeeze
}

page_synopsis() {
  "$groff" -man -Tascii -P-cbou "$1" 2>/dev/null | sed -n '/^SYNOPSIS$/,/^[^[:space:]]/p' | sed '1d;$d' | squeeze
}

status=0
count=0
for page in "$man_dir"/*.1; do
  program=$(basename "$page" .1)
  from_help=$(help_synopsis "$program")
  from_page=$(page_synopsis "$page")
  if [ -z "$from_help" ] || [ "$from_help" != "$from_page" ]; then
    printf '%s --help:\n%s\n%s SYNOPSIS:\n%s\n\n' "$program" "$from_help" "$(basename "$page")" "$from_page"
    status=1
  fi
  count=$((count + 1))
done
[ "$status" -eq 0 ] && echo "$count programs: --help and the manual page give the same synopsis"
exit "$status"
