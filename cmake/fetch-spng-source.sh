#!/usr/bin/env bash
# Fetches Debian's source package of libspng and unpacks it, Debian's patches
# applied, for builds that compile libspng themselves: the Windows cross
# build, for which Debian has no MinGW libspng. No libspng code is kept in
# this repository.
#
#   bash cmake/fetch-spng-source.sh [DIR]
#
# DIR (default build/libspng-source, where the windows-cross preset looks)
# gets the unpacked source, spng/spng.c in it; give another DIR to a build
# with -DFIELDKIT_SPNG_SOURCE_DIR=DIR. A DIR that already holds the version
# is left as it is.
#
# The source comes from the same Debian archive as the machine's own
# packages: a deb-src entry is made for every suite of it the machine uses,
# in an apt configuration of its own beside DIR, so the machine's apt
# settings and package lists stay as they were. Needs apt-get and
# dpkg-source (Debian: dpkg-dev); zlib for the Windows build comes from
# libz-mingw-w64-dev.
set -euo pipefail

version=0.7.3 # the upstream version, as Debian's libspng-dev has it
top=$(cd "$(dirname "$0")/.." && pwd)
dest=${1:-$top/build/libspng-source}
dest=$(realpath -m "$dest")

fail() {
  echo "fetch-spng-source: $*" >&2
  exit 2
}

if [ "$(cat "$dest/.fieldkit-spng-version" 2>/dev/null)" = "$version" ] && [ -f "$dest/spng/spng.c" ]; then
  echo "libspng $version source: $dest"
  exit 0
fi
for tool in apt-get apt-cache dpkg-source; do
  command -v "$tool" >/dev/null || fail "$tool not found (Debian: apt, dpkg-dev)"
done

# The suites of Debian's archive that the machine takes its packages from;
# before the machine's first apt-get update, whose Release files tell the
# origin, every suite of its apt sources.
suites_of() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Target-Of: deb' 'Identifier: Packages' "$@" |
    sort -u
}
mapfile -t suites < <(suites_of 'Origin: Debian')
[ ${#suites[@]} -gt 0 ] || mapfile -t suites < <(suites_of)
[ ${#suites[@]} -gt 0 ] || fail "the machine's apt sources name no Debian archive"

work="$dest.apt"
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/sources.list.d" "$work/unpack"
for suite in "${suites[@]}"; do
  echo "deb-src $suite"
done >"$work/sources.list"

# Only the source indexes, in the folder above, which is this script's own
# (so no locks); downloads as the user who runs this, who may write there.
apt_options=(
  -o "Dir::Etc::SourceList=$work/sources.list"
  -o "Dir::Etc::SourceParts=$work/sources.list.d"
  -o "Dir::State::Lists=$work/lists"
  -o "Dir::Cache=$work/cache"
  -o "APT::Sandbox::User=$(id -un)"
  -o "Debug::NoLocking=true"
)
apt-get "${apt_options[@]}" -qq update || fail "apt-get update of the deb-src entries failed: $(tr '\n' ';' <"$work/sources.list")"

# The newest Debian revision of the upstream version.
debian_version=$(apt-cache "${apt_options[@]}" showsrc libspng | sed -n 's/^Version: //p' |
  grep -E "^([0-9]+:)?${version//./\\.}-" | sort -V | tail -n 1 || true)
[ -n "$debian_version" ] || fail "no libspng $version in the deb-src entries: $(tr '\n' ';' <"$work/sources.list")"

(cd "$work/unpack" && apt-get "${apt_options[@]}" -qq source --only-source "libspng=$debian_version") ||
  fail "apt-get source libspng=$debian_version failed"
unpacked=$(find "$work/unpack" -mindepth 2 -maxdepth 3 -path '*/spng/spng.c' | head -n 1)
[ -n "$unpacked" ] || fail "the source package of libspng $debian_version holds no spng/spng.c"

rm -rf "$dest"
mv "$(dirname "$(dirname "$unpacked")")" "$dest"
echo "$version" >"$dest/.fieldkit-spng-version"
rm -rf "$work"
echo "libspng $version source (Debian $debian_version): $dest"
