#!/usr/bin/env bash
# Installs the suite from a build directory into a temporary prefix, checks
# what was installed, runs an installed program, and builds and runs a small
# project against the installed CMake package.
#
# Usage: install_test.sh BUILD_DIR CONSUMER_SOURCE_DIR GENERATOR CXX CXXFLAGS LDFLAGS VERSION PROGRAMS
# (VERSION: the suite's version; PROGRAMS: the program names, separated by
# semicolons or blanks)
set -euo pipefail
build=$1 consumer=$2 generator=$3 cxx=$4 cxxflags=$5 ldflags=$6 suite_version=$7
IFS='; ' read -r -a programs <<<"$8"
[ ${#programs[@]} -gt 0 ] || { echo "no programs given"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in "${programs[@]}"; do
  test -x "$prefix/bin/$program" || { echo "missing bin/$program"; exit 1; }
  test -f "$prefix/share/man/man1/$program.1.gz" || { echo "missing man1/$program.1.gz"; exit 1; }
done
for file in share/man/man7/fieldkit.7.gz include/fieldkit/frame.hpp share/doc/fieldkit/LICENSE; do
  test -f "$prefix/$file" || { echo "missing $file"; exit 1; }
done
# The pages carry the version of the build.
title=$(gzip -dc "$prefix/share/man/man1/HgtMake.1.gz" | grep '^\.TH')
[[ "$title" == *"\"fieldkit $suite_version\""* ]] || { echo "HgtMake.1: $title"; exit 1; }

version=$("$prefix/bin/HgtMake" --version)
[ "$version" = $'HgtMake 0r1, Quenlow May 2003\nfieldkit '"$suite_version" ] || { echo "HgtMake --version: $version"; exit 1; }

cmake -S "$consumer" -B "$tmp/consumer" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$tmp/consumer" >/dev/null
got=$("$tmp/consumer/consumer")
want=$'00 01 00 00 00 01 00 00 00 00 00 00 00 40 9f 40 \n-3'
[ "$got" = "$want" ] || { printf 'consumer printed:\n%s\n' "$got"; exit 1; }
echo "installed, ran HgtMake --version and the consumer project"
