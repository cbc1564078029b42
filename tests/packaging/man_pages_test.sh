#!/usr/bin/env bash
# Formats every manual page in a directory for a terminal and fails on any
# warning or error of groff (bad requests, tables too wide, broken escapes).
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
done
[ "$status" -eq 0 ] && echo "${#pages[@]} manual pages format without warnings"
exit "$status"
