#!/usr/bin/env bash
# Checks the Windows .zip: it holds all nine programs, and each imports
# nothing but DLLs that come with Windows (no compiler runtime, no zlib or
# libspng DLL), so every .exe runs on its own.
#
# Usage: windows_zip_check.sh ZIP [OBJDUMP]
set -euo pipefail
zip=$(realpath "$1")
objdump=${2:-x86_64-w64-mingw32-objdump}

programs=(HgtMake Raw2Hgt Hgt2Raw Raw2Tile Tile2Raw TileMake gridPeek gridShow Png2Raw)
# DLLs every Windows has (compared in lower case).
system_dlls="kernel32.dll msvcrt.dll advapi32.dll user32.dll shell32.dll ws2_32.dll bcrypt.dll ucrtbase.dll"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
(cd "$dir" && cmake -E tar xf "$zip")

status=0
for program in "${programs[@]}"; do
  exe=$(find "$dir" -path "*/bin/$program.exe")
  if [ -z "$exe" ]; then
    echo "$program.exe is not in $(basename "$zip")"
    status=1
    continue
  fi
  for dll in $("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u); do
    if [[ " $system_dlls " != *" $dll "* && $dll != api-ms-win-* ]]; then
      echo "$program.exe imports $dll, which Windows does not bring"
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "$(basename "$zip"): ${#programs[@]} programs, importing system DLLs only"
exit "$status"
