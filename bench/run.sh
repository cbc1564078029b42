#!/usr/bin/env bash
# The benchmark: times every program on large deterministic inputs beside
# `cat` of its input and `cat` of a file the size of its output, checks every
# output byte for byte against the reference tool, and prints one row per
# scenario (median seconds, MB/s, ratio to the larger cat time, peak RSS).
# Beside cat it times `dd bs=128K` of the same two files: cat copies inside
# the kernel (copy_file_range), while dd, like any program that converts
# its data, moves every byte through user space; the dd ratio shows the
# distance from that floor. benchtime runs the commands of a scenario in
# interleaved rounds, so load from other processes falls on all alike.
#
#   bench/run.sh [SCRATCH_DIR]
#
# SCRATCH_DIR holds the inputs (about 1 GiB, kept for the next run) and the
# outputs; default /dev/shm/fieldkit-bench, or /tmp/fieldkit-bench without
# /dev/shm. RUNS (default 10) sets the timed runs per command. The table is
# also written to SCRATCH_DIR/results.md. ONLY (a regular expression)
# limits the run to the scenarios whose names match. Exits 1 when an output
# differs from the reference.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
default_scratch=/tmp/fieldkit-bench
[ -d /dev/shm ] && default_scratch=/dev/shm/fieldkit-bench
scratch=${1:-$default_scratch}
runs=${RUNS:-10}

cmake --preset bench >/dev/null
cmake --build --preset bench -j 2 >/dev/null
bin=$root/build/bench/bin
mkdir -p "$scratch/in"
cd "$scratch"

mib=$((1024 * 1024))
# prepare FILE COMMAND...: runs COMMAND to create FILE unless FILE is there.
prepare() {
  local file=$1
  shift
  [ -f "$file" ] || { echo "making $file" >&2; "$@"; }
}
prepare in/grid4.raw "$bin/benchdata" bytes in/grid4.raw $((256 * mib)) 1
prepare in/grid2.raw "$bin/benchdata" bytes in/grid2.raw $((128 * mib)) 2
prepare in/grid2.hfd "$bin/benchref" raw2hgt in/grid2.raw in/grid2.hfd 2 0.37 8192 8192 0 0
prepare in/tiles.raw "$bin/benchdata" bytes in/tiles.raw $((16 * mib)) 3
prepare in/raw2tile.csv "$bin/benchdata" raw2tile-table in/raw2tile.csv
prepare in/tiles.tfd "$bin/benchref" raw2tile in/tiles.raw in/tiles.tfd in/raw2tile.csv 4096 4096 2000 0
prepare in/tile2raw.csv "$bin/benchdata" tile2raw-table in/tile2raw.csv
prepare in/tilemake.csv "$bin/benchdata" tilemake-table in/tilemake.csv 1000000
prepare in/small4.raw "$bin/benchdata" bytes in/small4.raw $((4 * mib)) 4
prepare in/floats.raw "$bin/benchdata" float-heights in/floats.raw $((64 * mib))
prepare in/empty.raw touch in/empty.raw

size() { stat -c %s "$1"; }
results=$scratch/results.md
failed=0
{
  echo "| scenario | median s | MB/s | cat in s | cat out s | ratio | dd ratio | peak RSS MiB | output |"
  echo "|---|---|---|---|---|---|---|---|---|"
} >"$results"
cat "$results"

# scenario NAME INPUT SETTINGS REFERENCE -- PROGRAM ARGS...
# SETTINGS is "FILE:TEXT" (TEXT with \n escapes) or empty; REFERENCE is the
# benchref command line that writes ref.dat. The program writes out.dat, a
# new file every run; in a scenario whose name ends in -replacing it, and
# every cat and dd, replace the output of the run before instead.
scenario() {
  local name=$1 input=$scratch/$2 settings=$3 reference=$4
  shift 5
  [[ $name =~ ${ONLY:-.} ]] || return 0
  local cat_out=cat.out dd_out=dd.out out=out.dat
  [[ $name == *-replacing ]] && cat_out=none dd_out=none out=none
  local dir=$scratch/run/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  cd "$dir"
  [ -z "$settings" ] || printf '%b' "${settings#*:}" >"${settings%%:*}"
  local program="$bin/$*"

  # One run whose output is the file the size of the output; it is checked
  # against the reference after the timing, which then runs undisturbed.
  $program >/dev/null 2>&1
  mv out.dat size.dat

  local t_in t_out d_in d_out t_prog rss
  while read -r command median peak; do
    case $command in
      cat-in) t_in=$median ;;
      cat-out) t_out=$median ;;
      dd-in) d_in=$median ;;
      dd-out) d_out=$median ;;
      program) t_prog=$median rss=$peak ;;
    esac
  done < <("$bin/benchtime" "$runs" cat-in cat.out $cat_out /bin/cat "$input" -- \
    cat-out cat.out $cat_out /bin/cat size.dat -- \
    dd-in - $dd_out /bin/dd if="$input" of=dd.out bs=128K -- \
    dd-out - $dd_out /bin/dd if=size.dat of=dd.out bs=128K -- program - $out $program)
  eval "$bin/benchref $reference"
  local exact=identical
  cmp -s ref.dat size.dat && cmp -s ref.dat out.dat || { exact=DIFFERS; failed=1; }
  rm ref.dat

  local bytes
  bytes=$(size "$input")
  [ "$(size size.dat)" -gt "$bytes" ] && bytes=$(size size.dat)
  awk -v n="$name" -v t="$t_prog" -v a="$t_in" -v b="$t_out" -v da="$d_in" -v db="$d_out" -v bytes="$bytes" \
    -v rss="$rss" -v ok="$exact" 'BEGIN {
      c = a > b ? a : b
      d = da > db ? da : db
      printf "| %s | %.4f | %.0f | %.4f | %.4f | %.2f | %.2f | %.1f | %s |\n", n, t, bytes / t / 1e6, a, b, t / c, t / d,
        rss / 1024, ok
    }' | tee -a "$results"
  rm -f size.dat out.dat cat.out dd.out
  cd "$scratch"
}

# raw2hgt FACTOR NUMBYTES VFLIP WIDTH HEIGHT [LINES]: LINES (with \n escapes)
# go into [TargetDataFormat].
raw2hgt() { echo "RAW2HGT.INI:[TargetDataFormat]\nConversionFactor=$1\nNumBytes=$2\nVflip=$3\n${6:-}[TargetHeader]\nWidth=$4\nHeight=$5\n"; }
hgt2raw() { echo "HGT2RAW.INI:[TargetDataFormat]\nConversionFactor=$1\nNumBytes=$3\nVflip=$4\n[SourceDataFormat]\nNumBytes=$2\n"; }
raw2tile() { echo "RAW2TILE.INI:[TargetHeader]\nWidth=$1\nHeight=$2\n[TargetDataFormat]\nVflip=$3\n"; }

for flip in 0 1; do
  order=$([ $flip = 0 ] && echo plain || echo flipped)
  scenario "Raw2Hgt-4byte-$order" in/grid4.raw "$(raw2hgt 0.0153 4 $flip 8192 8192)" \
    "raw2hgt ../../in/grid4.raw ref.dat 4 0.0153 8192 8192 0 $flip" -- Raw2Hgt ../../in/grid4.raw out.dat
  scenario "Raw2Hgt-2byte-$order" in/grid2.raw "$(raw2hgt 0.37 2 $flip 8192 8192)" \
    "raw2hgt ../../in/grid2.raw ref.dat 2 0.37 8192 8192 0 $flip" -- Raw2Hgt ../../in/grid2.raw out.dat
  scenario "Hgt2Raw-2to4byte-$order" in/grid2.hfd "$(hgt2raw 2.5 2 4 $flip)" \
    "hgt2raw ../../in/grid2.hfd ref.dat 2 4 2.5 $flip" -- Hgt2Raw ../../in/grid2.hfd out.dat
  # Samples as an elevation tile stores them (big-endian, signed) and as a
  # float grid does, through the general form of the rule.
  scenario "Raw2Hgt-2byte-big-signed-$order" in/grid2.raw \
    "$(raw2hgt 0.9 2 $flip 8192 8192 'ByteOrder=big\nSampleType=signed\nHeightOffset=32768\nClamp=1\n')" \
    "raw2hgt ../../in/grid2.raw ref.dat 2 0.9 8192 8192 0 $flip big signed 32768 1" -- Raw2Hgt ../../in/grid2.raw out.dat
  scenario "Raw2Hgt-float-$order" in/floats.raw \
    "$(raw2hgt 5 4 $flip 8192 8192 'SampleType=float\nHeightOffset=400\nClamp=1\n')" \
    "raw2hgt ../../in/floats.raw ref.dat 4 5 8192 8192 0 $flip little float 400 1" -- Raw2Hgt ../../in/floats.raw out.dat
  scenario "Raw2Tile-$order" in/tiles.raw "$(raw2tile 4096 4096 $flip)" \
    "raw2tile ../../in/tiles.raw ref.dat ../../in/raw2tile.csv 4096 4096 2000 $flip" -- \
    Raw2Tile ../../in/tiles.raw out.dat ../../in/raw2tile.csv
done
scenario HgtMake in/grid4.raw "" "hgtmake ../../in/grid4.raw ref.dat 3/7" -- HgtMake ../../in/grid4.raw out.dat 3/7
# Each run replaces the output of the one before, as a script run again does.
scenario Raw2Hgt-2byte-replacing in/grid2.raw "$(raw2hgt 0.37 2 0 8192 8192)" \
  "raw2hgt ../../in/grid2.raw ref.dat 2 0.37 8192 8192 0 0" -- Raw2Hgt ../../in/grid2.raw out.dat
scenario HgtMake-replacing in/grid4.raw "" "hgtmake ../../in/grid4.raw ref.dat 3/7" -- \
  HgtMake ../../in/grid4.raw out.dat 3/7
scenario Tile2Raw in/tiles.tfd "" "tile2raw ../../in/tiles.tfd ref.dat ../../in/tile2raw.csv" -- \
  Tile2Raw ../../in/tiles.tfd out.dat ../../in/tile2raw.csv
scenario TileMake in/tilemake.csv "" "tilemake ../../in/tilemake.csv ref.dat" -- TileMake ../../in/tilemake.csv out.dat
scenario start-up in/empty.raw "" "raw2hgt ../../in/empty.raw ref.dat 4 1 256 256 0 0" -- \
  Raw2Hgt ../../in/empty.raw out.dat
scenario Raw2Hgt-1024x1024 in/small4.raw "$(raw2hgt 0.0153 4 0 1024 1024)" \
  "raw2hgt ../../in/small4.raw ref.dat 4 0.0153 1024 1024 0 0" -- Raw2Hgt ../../in/small4.raw out.dat

# Many small files: 1000 grids of 256 x 256 4-byte samples (the first
# 250 MiB of the 4-byte grid cut into pieces), converted by Raw2Hgt one
# process each, as a script converts a tiled terrain, against cat of each
# file; both loops run in the same shell. Every output is checked against
# the reference.
small_files() {
  local name=Raw2Hgt-1000-files-256x256
  [[ $name =~ ${ONLY:-.} ]] || return 0
  local piece=$((256 * 256 * 4))
  if [ ! -f in/small/999.raw ]; then
    mkdir -p in/small
    head -c $((1000 * piece)) in/grid4.raw | split -b $piece -d -a 3 --additional-suffix=.raw - in/small/
  fi
  local dir=$scratch/run/$name
  rm -rf "$dir"
  mkdir -p "$dir/out"
  cd "$dir"
  printf '[TargetDataFormat]\nConversionFactor=0.0153\n' >RAW2HGT.INI
  local each='for f in ../../in/small/*.raw; do'
  local t_cat t_prog
  while read -r command median _; do
    case $command in
      cat) t_cat=$median ;;
      program) t_prog=$median ;;
    esac
  done < <("$bin/benchtime" "$runs" cat - none /bin/bash -c "$each cat \"\$f\" >out/\${f##*/}; done" -- \
    program - none /bin/bash -c "$each $bin/Raw2Hgt \"\$f\" out/\${f##*/} >/dev/null; done")
  local exact=identical f
  for f in ../../in/small/*.raw; do
    "$bin/benchref" raw2hgt "$f" ref.dat 4 0.0153 256 256 0 0
    cmp -s ref.dat "out/${f##*/}" || { exact=DIFFERS; failed=1; }
  done
  echo
  echo "| scenario | median s | per file ms | cat s | cat per file ms | ratio | output |" | tee -a "$results"
  echo "|---|---|---|---|---|---|---|" | tee -a "$results"
  awk -v n="$name" -v t="$t_prog" -v c="$t_cat" -v ok="$exact" 'BEGIN {
      printf "| %s | %.3f | %.2f | %.3f | %.2f | %.2f | %s |\n", n, t, t, c, c, t / c, ok
    }' | tee -a "$results"
  cd "$scratch"
  rm -rf "$dir"
}
small_files

# Peak RSS with inputs twice as large: memory must not grow with the input.
echo
echo "Peak RSS with inputs twice as large:"
double() {
  local file=$1 header=$2
  { cat "$file"; tail -c +$((header + 1)) "$file"; } >"${file%.*}-x2.${file##*.}"
}
double in/grid4.raw 0
double in/grid2.raw 0
"$bin/benchref" raw2hgt in/grid2-x2.raw in/grid2-x2.hfd 2 0.37 8192 16384 0 0
double in/tiles.raw 0
double in/tiles.tfd 16
double in/tilemake.csv 15
rss2() {
  local name=$1 settings=$2
  shift 2
  [[ $name =~ ${ONLY:-.} ]] || return 0
  local dir=$scratch/run/$name-x2
  rm -rf "$dir"
  mkdir -p "$dir"
  cd "$dir"
  [ -z "$settings" ] || printf '%b' "${settings#*:}" >"${settings%%:*}"
  local rss
  rss=$("$bin/benchtime" 1 program - out.dat "$bin/$@" | cut -d' ' -f3)
  awk -v n="$name" -v rss="$rss" 'BEGIN { printf "| %s, input x2 | %.1f MiB |\n", n, rss / 1024 }' |
    tee -a "$results"
  cd "$scratch"
  rm -rf "$dir"
}
for flip in 0 1; do
  order=$([ $flip = 0 ] && echo plain || echo flipped)
  rss2 "Raw2Hgt-4byte-$order" "$(raw2hgt 0.0153 4 $flip 8192 16384)" Raw2Hgt ../../in/grid4-x2.raw out.dat
  rss2 "Hgt2Raw-2to4byte-$order" "$(hgt2raw 2.5 2 4 $flip)" Hgt2Raw ../../in/grid2-x2.hfd out.dat
  rss2 "Raw2Tile-$order" "$(raw2tile 4096 8192 $flip)" Raw2Tile ../../in/tiles-x2.raw out.dat ../../in/raw2tile.csv
done
rss2 HgtMake "" HgtMake ../../in/grid4-x2.raw out.dat 3/7
rss2 Tile2Raw "" Tile2Raw ../../in/tiles-x2.tfd out.dat ../../in/tile2raw.csv
rss2 TileMake "" TileMake ../../in/tilemake-x2.csv out.dat
rm -f in/*-x2.*

# The picture programs against GDAL doing the same job on the same 8192 x
# 8192 HFD of hilly terrain, in interleaved rounds (PICTURE_RUNS, default
# 3): gridShow to a 16-bit PNG against gdal_translate of the gridShow .vrt,
# both at zlib level 6; gridShow --relief against gdaldem hillshade (a gray
# shading, where gridShow also tints); Png2Raw of the PNG against
# gdal_translate to a raw grid. Needs gridShow (libspng) and GDAL.
# versus NAME OURS_OUTPUT "OURS" GDAL_OUTPUT "GDAL": one table row.
versus() {
  local name=$1 ours_out=$2 ours=$3 gdal_out=$4 gdal=$5
  [[ $name =~ ${ONLY:-.} ]] || return 0
  local t_ours t_gdal rss_ours rss_gdal
  # shellcheck disable=SC2086 # the commands are split into words on purpose
  while read -r command median peak; do
    case $command in
      ours) t_ours=$median rss_ours=$peak ;;
      gdal) t_gdal=$median rss_gdal=$peak ;;
    esac
  done < <("$bin/benchtime" "${PICTURE_RUNS:-3}" ours - "$ours_out" $ours -- gdal - "$gdal_out" $gdal)
  awk -v n="$name" -v a="$t_ours" -v b="$t_gdal" -v ra="$rss_ours" -v rb="$rss_gdal" \
    -v sa="$(size "$ours_out")" -v sb="$(size "$gdal_out")" 'BEGIN {
      printf "| %s | %.2f | %.2f | %.2f | %.1f | %.1f | %.1f | %.1f |\n", n, a, b, b / a, ra / 1024, rb / 1024,
        sa / 1048576, sb / 1048576
    }' | tee -a "$results"
}
if [ -x "$bin/gridShow" ] && command -v gdal_translate >/dev/null && command -v gdaldem >/dev/null; then
  prepare in/terrain.hfd "$bin/benchdata" terrain-hfd in/terrain.hfd 8192
  # benchtime runs a command by its path.
  gdal_translate=$(command -v gdal_translate)
  gdaldem=$(command -v gdaldem)
  dir=$scratch/run/pictures
  rm -rf "$dir"
  mkdir -p "$dir"
  cd "$dir"
  "$bin/gridShow" ../../in/terrain.hfd terrain.vrt >/dev/null 2>&1
  {
    echo
    echo "| scenario | gridShow/Png2Raw s | GDAL s | GDAL / ours | our peak RSS MiB | GDAL peak RSS MiB | our output MiB | GDAL output MiB |"
    echo "|---|---|---|---|---|---|---|---|"
  } | tee -a "$results"
  versus "gridShow HFD to 16-bit PNG" out.png "$bin/gridShow ../../in/terrain.hfd out.png" \
    gdal.png "$gdal_translate -q -of PNG -co ZLEVEL=6 terrain.vrt gdal.png"
  # Both PNGs hold the HFD's heights, and both raw grids are those heights.
  tail -c +17 ../../in/terrain.hfd >heights.raw
  [ -f out.png ] || "$bin/gridShow" ../../in/terrain.hfd out.png >/dev/null 2>&1
  "$bin/Png2Raw" out.png ours.raw >/dev/null 2>&1
  cmp -s heights.raw ours.raw || { echo "gridShow's PNG does not hold the heights"; failed=1; }
  if [ -f gdal.png ]; then
    "$bin/Png2Raw" gdal.png theirs.raw >/dev/null 2>&1
    cmp -s heights.raw theirs.raw || { echo "GDAL's PNG does not hold the heights"; failed=1; }
  fi
  mv out.png terrain.png
  rm -f gdal.png gdal.raw
  versus "Png2Raw 16-bit PNG to raw" out.raw "$bin/Png2Raw terrain.png out.raw" \
    gdal.raw "$gdal_translate -q -of ENVI terrain.png gdal.raw"
  for grid in out.raw gdal.raw; do
    [ ! -f $grid ] || cmp -s heights.raw $grid || { echo "$grid differs from the heights"; failed=1; }
  done
  versus "gridShow HFD to relief PNG" out.png "$bin/gridShow --relief ../../in/terrain.hfd out.png" \
    gdal.png "$gdaldem hillshade -q -of PNG -co ZLEVEL=6 terrain.vrt gdal.png"
  cd "$scratch"
  rm -rf "$dir"
fi

if [ $failed -ne 0 ]; then
  echo "An output differs from the reference." >&2
  exit 1
fi
