#!/usr/bin/env bash
# Checks that the title line of every manual page in a directory names the
# suite's version, as the pages in docs/ must: they are read as they are
# from the repository, and installed as they are.
#
# Usage: man_version_test.sh DOCS_DIR VERSION
set -euo pipefail
docs=$1 suite_version=$2

pages=("$docs"/*.[17])
status=0
for page in "${pages[@]}"; do
  title=$(grep -m1 '^\.TH' "$page" || true)
  if [[ "$title" != *"\"fieldkit $suite_version\""* ]]; then
    printf '%s: %s\n  (want "fieldkit %s" in the title line)\n' "$page" "$title" "$suite_version"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "${#pages[@]} manual pages name fieldkit $suite_version"
exit "$status"
