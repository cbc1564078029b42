#!/usr/bin/env bash
# Builds the suite and walks through its programs on the bundled example data,
# in a scratch directory; prints what each program prints.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
cmake --preset release -S "$top" >/dev/null
cmake --build --preset release -j 2 >/dev/null
bin="$top/build/release/bin"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/data/* "$work"/
cd "$work"

step() { printf '\n$ %s\n' "$*"; "$@"; }

# A 64 x 64 terrain of 16-bit heights, packed into an HFD and unpacked again.
step "$bin/Raw2Hgt" terrain.raw terrain.hfd
step "$bin/gridPeek" terrain.hfd
step "$bin/Hgt2Raw" terrain.hfd terrain.back.raw
cmp terrain.raw terrain.back.raw && echo "round trip: terrain.back.raw equals terrain.raw"

# A 4 x 3 tile map packed into a TFD through a control table, and unpacked again.
printf '\001\002\002\011\001\001\002\011\011\011\001\002' >map.mps
step "$bin/Raw2Tile" map.mps map.tfd tiles.csv
step "$bin/Tile2Raw" map.tfd map.back.mps codes.csv
cmp map.mps map.back.mps && echo "round trip: map.back.mps equals map.mps"
