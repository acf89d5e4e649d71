#!/usr/bin/env bash
# Builds a Windows x86-64 peer for the bench's Wine comparison into
# build/bench/peers/ (or $1): Info-ZIP UnZip 6.0 from Debian's source
# package, cross-compiled with mingw-w64; when that fails, zlib's minizip
# miniunz against Debian's libz-mingw-w64-dev. Sources are fetched into the
# build folder through a private apt configuration (a deb-src line of its
# own), never into the source tree. Prints the built program's path.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$repo/build/bench/peers}
cross=x86_64-w64-mingw32
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The sources of the distribution this machine runs, from the mirror its own
# apt configuration names (one-line .list files and deb822 .sources files).
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
apt_mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" || $1 == "deb-src" {
           for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { print $i; next }
         }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'tolower($1) == "uris:" { for (i = 2; i <= NF; i++) print $i }' "$f"
  done
}
mirror=$(apt_mirror | grep -E '^(https?|file)://' | grep -v -i security | head -1)
if [ -z "$mirror" ] || [ -z "$suite" ]; then
  echo "peers: no apt mirror or release name on this machine (looked in /etc/apt/sources.list," \
       "/etc/apt/sources.list.d/*.list and *.sources, /etc/os-release); cannot fetch sources" >&2
  exit 1
fi

apt_dir=$out/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src $mirror $suite main" > "$apt_dir/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
             -o "Dir::Etc::SourceParts=$apt_dir/none"
             -o "Dir::State::Lists=$apt_dir/lists"
             -o "Dir::Cache=$apt_dir/cache"
             -o "Debug::NoLocking=1")

fetch_source() {  # package -> its unpacked folder under $out/src
  local package=$1
  mkdir -p "$out/src"
  if ! ls -d "$out/src/$package"-*/ >/dev/null 2>&1; then
    [ -n "$(ls -A "$apt_dir/lists" 2>/dev/null | grep -v partial)" ] ||
      apt-get "${apt_options[@]}" -q update >&2
    (cd "$out/src" && apt-get "${apt_options[@]}" -q source "$package" >&2)
  fi
  ls -d "$out/src/$package"-*/ | head -1
}

build_unzip() {
  local src
  src=$(fetch_source unzip) || return 1
  # windows.h first, so the program's own macros win over its definitions.
  make -C "$src" -f win32/Makefile.gcc -j2 unzip.exe \
    CC=$cross-gcc AR=$cross-ar RC=$cross-windres NOASM=1 CC_CPU_OPT=-mtune=generic \
    LOCAL_UNZIP="-include windows.h" >&2 || return 1
  cp "$src/unzip.exe" "$out/unzip.exe"
  echo "$out/unzip.exe"
}

build_miniunz() {
  local src minizip
  src=$(fetch_source zlib) || return 1
  minizip=$src/contrib/minizip
  $cross-gcc -O2 -o "$out/miniunz.exe" -I"$minizip" \
    "$minizip/miniunz.c" "$minizip/unzip.c" "$minizip/ioapi.c" "$minizip/iowin32.c" \
    -static -lz >&2 || return 1
  echo "$out/miniunz.exe"
}

# PEER=miniunz skips straight to the fallback.
if [ "${PEER:-unzip}" = unzip ] && build_unzip; then exit 0; fi
echo "peers: Info-ZIP UnZip did not build; trying miniunz" >&2
build_miniunz
