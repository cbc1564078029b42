#!/usr/bin/env bash
# Converts a grid whose flipped row order reads past 2^31 and 2^32 bytes,
# and shows that the offsets are right and that memory stays flat.
#
#   bench/large_grid.sh [BIN_DIR]      (default build/release/bin)
#
# Hgt2Raw unpacks a 4.3 GiB HFD (1048576 x 1100 samples of 4 bytes) in
# flipped row order to 1-byte samples. The input is a sparse file: zeros
# except one marked sample at the start of some rows, so it takes no disk
# space; the 1.1 GiB output is compared through a named pipe with a sparse
# file of the expected bytes. Peak memory is measured for this grid and for
# one of 2 rows: both must be the same few MiB. Too large and slow for the
# test suite, so it is run by hand.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$top/build/release/bin}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

width=1048576 # samples per row: 4 MiB of input, 1 MiB of output
rowBytes=$((width * 4))

# Writes one byte at an offset of a file, leaving the rest as it is.
poke() { printf "\\x$(printf %02x "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }

cat >HGT2RAW.INI <<'EOF'
[SourceDataFormat]
NumBytes=4
[TargetDataFormat]
NumBytes=1
Vflip=1
EOF

# Makes in.hfd and expected.raw for a grid of $1 rows, with the rows $2...
# marked: row r starts with the sample r % 251 + 1, which flipped row order
# puts at the start of output row height - 1 - r.
makeGrid() {
  local height=$1
  shift
  rm -f in.hfd expected.raw
  printf "$(le32 $width)$(le32 "$height")\\0\\0\\0\\0\\0\\0\\0\\0" >in.hfd
  truncate -s $((16 + height * rowBytes)) in.hfd
  truncate -s $((height * width)) expected.raw
  for r in "$@"; do
    poke in.hfd $((16 + r * rowBytes)) $((r % 251 + 1))
    poke expected.raw $(((height - 1 - r) * width)) $((r % 251 + 1))
  done
}

# Runs Hgt2Raw on in.hfd of $1 rows into a pipe that cmp reads, checks its
# count line, and leaves "peak-RSS-in-KiB seconds" in the file stats.
convert() {
  rm -f out.fifo
  mkfifo out.fifo
  timeout 600 cmp out.fifo expected.raw &
  local compare=$!
  /usr/bin/time -f '%M %e' -o stats "$bin/Hgt2Raw" in.hfd out.fifo >printed 2>/dev/null
  wait $compare
  grep -qx "$(($1 * width)) Height entries created" printed
}

makeGrid 2 0 1
convert 2
read -r small _ <stats

height=1100
# Rows 512 and 1024 start at offsets just past 2^31 and 2^32.
makeGrid $height 0 1 511 512 1023 1024 $((height - 1))
convert $height
read -r large seconds <stats

echo "input $(stat -c %s in.hfd) bytes, output $((height * width)) bytes: output matches, rows past 2^31 and 2^32 included"
echo "peak RSS: $small KiB for 2 rows, $large KiB for $height rows ($seconds s)"
if [ "$large" -gt $((small + 4096)) ]; then
  echo "memory grew with the grid" >&2
  exit 1
fi
