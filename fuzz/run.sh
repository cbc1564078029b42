#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz, clang with libFuzzer) and runs each
# for SECONDS seconds (default 60): all targets, or only those named.
#   fuzz/run.sh [SECONDS [TARGET...]]
# New inputs go to build/fuzz/corpus/<target>; the seeds in fuzz/corpus are
# only read. A finding (crash, sanitizer report, hang over 10 s, one
# allocation over 256 MiB) leaves its input in build/fuzz/findings and makes the
# script exit nonzero after the remaining targets have run.
set -euo pipefail
cd "$(dirname "$0")/.."
# Absolute paths: the targets change their working directory.
top=$PWD

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

# The targets write their files afresh for every input: a memory file system
# runs them several times faster than a disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 >/dev/null
mkdir -p "$top/build/fuzz/findings"

failed=0
for target in "${targets[@]}"; do
  mkdir -p "$top/build/fuzz/corpus/$target"
  log="$top/build/fuzz/$target.log"
  if "$top/build/fuzz/bin/$target" "$top/build/fuzz/corpus/$target" "$top/fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 -close_fd_mask=3 -print_final_stats=1 \
      -artifact_prefix="$top/build/fuzz/findings/$target-" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: $runs executions in $seconds s"
  else
    failed=1
    echo "$target: FINDING, see $log"
    tail -n 40 "$log"
  fi
done
exit $failed
