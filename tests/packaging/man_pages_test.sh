#!/usr/bin/env bash
# Formats every manual page in a directory for a terminal and fails on any
# warning or error of groff (bad requests, tables too wide, broken escapes),
# or on a blank line between the codes of its EXIT STATUS list.
#
# Usage: man_pages_test.sh GROFF DOCS_DIR
set -euo pipefail
groff=$1 docs=$2

pages=("$docs"/*.[17])
status=0
for page in "${pages[@]}"; do
  warnings=$("$groff" -man -t -ww -z -Tutf8 "$page" 2>&1)
  if [ -n "$warnings" ]; then
    printf '%s:\n%s\n' "$page" "$warnings"
    status=1
  fi
  # The lines from the first exit code to the last, as a reader sees them.
  codes=$("$groff" -man -t -Tutf8 -P-cbou "$page" 2>/dev/null |
    sed -n '/^EXIT STATUS$/,/^[^[:space:]]/p' | sed -n '/^ *0  /,$p' | tac | sed -n '/^ *[0-9]  /,$p' | tac)
  if [ -z "$codes" ] || grep -q '^$' <<<"$codes"; then
    printf '%s: blank lines in the EXIT STATUS list, or no list:\n%s\n' "$page" "$codes"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "${#pages[@]} manual pages format without warnings, their exit codes without blank lines"
exit "$status"
