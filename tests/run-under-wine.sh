#!/usr/bin/env bash
# Runs the black-box tests against the Windows executables under wine: those
# of the seven converters and gridPeek (label "programs") and, where the
# Windows build has them, those of gridShow and Png2Raw (label "pictures"),
# which also compare the pictures, virtual rasters and raw grids the Windows
# programs write with the bytes of the native programs.
#
#   tests/run-under-wine.sh [NATIVE_BUILD [WINDOWS_BUILD [CTEST_OPTION...]]]
#
# NATIVE_BUILD (default build/release) holds the native test binaries, built
# by the release preset; WINDOWS_BUILD (default build/windows) holds the
# .exe files, built by the windows-cross preset. The tests run natively and
# start every program through wine.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
native=$(realpath "${1:-$top/build/release}")
windows=$(realpath "${2:-$top/build/windows}")
shift $(($# < 2 ? $# : 2))

for tool in wine wineboot wineserver winepath; do
  command -v "$tool" >/dev/null || { echo "run-under-wine: $tool not found (Debian: wine64 wine)" >&2; exit 2; }
done
[ -x "$windows/bin/gridPeek.exe" ] || { echo "run-under-wine: no Windows build in $windows" >&2; exit 2; }

# A wine prefix of its own, beside the executables, leaves ~/.wine alone.
# No Mono or Gecko: console programs need neither, and asking for them would
# only slow the first start.
export WINEPREFIX="$windows/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# One wineserver for the whole run, so that each program run costs a process
# start rather than a wine start; it is stopped on the way out. (It refuses
# to start when a server already runs on this prefix; that one is used.)
# The prefix's directory must be there first: a server that cannot enter it
# does not start, and every program then starts a server of its own, under
# whatever limits its test sets (a file size limit kills that server).
mkdir -p "$WINEPREFIX"
wineserver -p || true
trap 'wineserver -k 2>/dev/null || true' EXIT
wineboot --init >/dev/null 2>&1

export FIELDKIT_BIN_DIR="$windows/bin"
export FIELDKIT_EXE_SUFFIX=.exe
export FIELDKIT_RUN_PREFIX=wine
# Wine hands a program the Windows form of its path as its name.
export FIELDKIT_INVOKED_NAME="$(winepath -w "$windows/bin")\\{program}.exe"

labels=programs
if [ -x "$windows/bin/gridShow.exe" ] && [ -x "$windows/bin/Png2Raw.exe" ]; then
  labels="programs|pictures"
else
  echo "run-under-wine: the Windows build has no gridShow and Png2Raw (no libspng source: see" \
    "cmake/fetch-spng-source.sh); their tests do not run" >&2
fi

# A test is run a second time when it fails: wine has been seen to fault
# once in a while while starting a program, which says nothing of the program.
ctest --test-dir "$native" -L "$labels" --output-on-failure --repeat until-pass:2 "$@"
