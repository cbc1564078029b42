#!/usr/bin/env bash
# Builds the suite and walks through all its programs on the bundled example
# data, in a scratch directory: packing, unpacking, making and inspecting, with
# round trips whose bytes are compared. Prints what each program prints.
#
# Usage: examples/run.sh [DIR]
# With DIR, the walk-through runs in DIR (created if need be) and leaves the
# data and every output there to look at; without it, in a scratch directory
# that is removed at the end. It can run again in the same DIR: it replaces
# only files it made there itself (listed in DIR/.fieldkit-example), and
# stops before writing anything when a file of a name it would write is
# someone else's.
#
# The data (examples/data):
#   terrain.raw    64 x 64 heights in metres, 2 bytes each (8 KiB)
#   tiles.raw      64 x 64 tile codes, one byte each, classed from the
#                  terrain: 0 water, 1 to 4 shore facing north, east, south or
#                  west, 5 grass, 6 forest, 7 rock, 8 snow
#   RAW2HGT.INI, HGT2RAW.INI, RAW2TILE.INI   settings of Raw2Hgt, Hgt2Raw,
#                  Raw2Tile; wide/HGT2RAW.INI writes 4-byte samples instead
#   raw2tile.csv, tile2raw.csv, legend.csv   control tables of Raw2Tile,
#                  Tile2Raw and TileMake
#   landscape/RAW2HGT.INI, landscape/RAW2TILE.INI   settings for the example
#                  landscape, 512 x 512 cells that the program landscape
#                  (examples/landscape.cpp) makes: a fractal terrain and the
#                  tile grid classed from it as tiles.raw is
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
cmake --preset release -S "$top" >/dev/null
cmake --build --preset release -j 2 >/dev/null
PATH="$top/build/release/bin:$PATH"

if [ $# -gt 0 ]; then
  mkdir -p "$1"
  work=$(cd "$1" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# Every file the walk-through writes: the data it copies and the outputs of
# its steps. A name that exists and is not in the list of the walk-through's
# own files (left by an earlier run) stops it before it writes anything.
outputs=(terrain.hfd terrain.back.raw terrain32.raw made.hfd tiles.tfd tiles.back.raw legend.tfd legend.raw
  codes.raw own/heightmap.png own/heightmap.raw own/RAW2HGT.INI own/heightmap.hfd own/look.png
  own/heightmap.back.png landscape/landscape.raw landscape/landscape-tiles.raw landscape/landscape.hfd
  landscape/landscape.tfd landscape/landscape-relief.png landscape/landscape-tiles.png
  landscape/landscape-tiles.legend.png)
# The files under the current directory, one relative name a line, sorted.
files() { find . -type f | sed 's|^\./||' | LC_ALL=C sort; }
mapfile -t data < <(cd "$here/data" && files)
own=.fieldkit-example
foreign=()
for name in "${data[@]}" "${outputs[@]}"; do
  if [ -e "$name" ] || [ -L "$name" ]; then
    [ -f "$own" ] && grep -qxF -- "$name" "$own" || foreign+=("$name")
  fi
done
if [ ${#foreign[@]} -gt 0 ]; then
  echo "examples/run.sh: $work already holds files that the walk-through did not make:" >&2
  printf '  %s\n' "${foreign[@]}" >&2
  echo "They are left as they are; give the walk-through another directory." >&2
  exit 1
fi
touch "$own"
printf '%s\n' "${data[@]}" "${outputs[@]}" | LC_ALL=C sort -u -o "$own" - "$own"
before=$(files)
cp -R "$here"/data/. .

step() { printf '\n$ %s\n' "$*"; "$@"; }
# cmp prints nothing for equal files and stops the script on a difference.
same() { step cmp "$@"; echo "same bytes"; }

echo "== Heights: pack the terrain into an HFD, look at it, unpack it again"
step Raw2Hgt terrain.raw terrain.hfd
step gridPeek terrain.hfd
step Hgt2Raw terrain.hfd terrain.back.raw
same terrain.raw terrain.back.raw

echo
echo "== Heights: 32-bit samples in tenths of a metre (wide/HGT2RAW.INI), made"
echo "== into an HFD again by HgtMake, scaled by 1/10"
echo "== (HgtMake always writes a header of 256 x 256 cells, 500 m apart)"
cd wide
step Hgt2Raw ../terrain.hfd ../terrain32.raw
cd ..
step HgtMake terrain32.raw made.hfd 1/10
same terrain.hfd made.hfd 16 16   # the bodies, after the 16-byte headers

echo
echo "== Tiles: pack the tile grid into a TFD, look at it, unpack it again"
step Raw2Tile tiles.raw tiles.tfd raw2tile.csv
step gridPeek tiles.tfd
step Tile2Raw tiles.tfd tiles.back.raw tile2raw.csv
same tiles.raw tiles.back.raw

echo
echo "== Tiles: make a 3 x 3 legend of the nine tile types, unpack it to codes 0 to 8"
step TileMake legend.csv legend.tfd
step gridPeek legend.tfd
step Tile2Raw legend.tfd legend.raw tile2raw.csv
printf '\0\1\2\3\4\5\6\7\10' >codes.raw
same codes.raw legend.raw
# pngpixels prints a PNG's size and a checksum of its pixels: PNG bytes may
# differ between zlib versions where the pixels do not. It is a test tool,
# built with the tests only; without it the pixels are not compared.
have_pngpixels() { [ -x "$top/build/release/bin/pngpixels" ]; }
same_pixels() {
  have_pngpixels || return 0
  [ "$(pngpixels "$1")" = "$(pngpixels "$2")" ] || { echo "the pixels of $1 and $2 differ"; return 1; }
}

if [ -x "$top/build/release/bin/gridShow" ] && [ -x "$top/build/release/bin/Png2Raw" ]; then
  echo
  echo "== Pictures: a fractal landscape of 512 x 512 cells as shaded relief, and its tile map"
  echo "== in colour with the legend beside it (the README's, in docs/)"
  cd landscape
  step landscape landscape.raw landscape-tiles.raw
  step Raw2Hgt landscape.raw landscape.hfd
  step Raw2Tile landscape-tiles.raw landscape.tfd ../raw2tile.csv
  step gridShow --relief landscape.hfd landscape-relief.png
  step gridShow --legend landscape.tfd landscape-tiles.png
  pictures=(landscape-relief.png landscape-tiles.png landscape-tiles.legend.png)
  if [ -n "${UPDATE_PICTURES:-}" ]; then
    cp "${pictures[@]}" "$top/docs/"
    echo "copied to docs/"
  elif ! have_pngpixels; then
    echo "(not compared with docs/: pngpixels, a test tool, is built only with the tests)"
  else
    for picture in "${pictures[@]}"; do
      same_pixels "$top/docs/$picture" "$picture" || { echo "UPDATE_PICTURES=1 bash examples/run.sh updates docs/"; exit 1; }
    done
    echo "same pixels as docs/${pictures[0]}, docs/${pictures[1]} and docs/${pictures[2]}"
  fi
  cd ..

  echo
  echo "== Your own heightmap: a 16-bit PNG into an HFD, a look at it, and back to a PNG"
  echo "== (here the PNG is the example terrain, as gridShow exports it)"
  mkdir -p own
  gridShow terrain.hfd own/heightmap.png >/dev/null 2>&1
  cd own
  step Png2Raw heightmap.png heightmap.raw
  # The settings lines, with the grid spacing added, become RAW2HGT.INI.
  Png2Raw heightmap.png heightmap.raw 2>/dev/null | sed '/^Height=/a HeightGridSpacingM=25' >RAW2HGT.INI
  step cat RAW2HGT.INI
  step Raw2Hgt heightmap.raw heightmap.hfd
  step gridShow --relief heightmap.hfd look.png
  step gridShow heightmap.hfd heightmap.back.png
  if have_pngpixels; then
    step pngpixels heightmap.png
    step pngpixels heightmap.back.png
    same_pixels heightmap.png heightmap.back.png
    echo "same pixels"
  fi
  cd ..
else
  echo
  echo "(gridShow and Png2Raw are not built: libspng was not found when the build was configured;"
  echo " see the README's Building)"
fi

# The walk-through wrote only the files it lists as its own.
cd "$work"
stray=$(LC_ALL=C comm -13 <(printf '%s\n' "$before" "$own" | cat - "$own" | LC_ALL=C sort -u) <(files))
if [ -n "$stray" ]; then
  printf 'examples/run.sh wrote files missing from its list of outputs:\n%s\n' "$stray" >&2
  exit 1
fi

if [ $# -gt 0 ]; then
  echo
  echo "The data and the outputs are in $work"
fi
