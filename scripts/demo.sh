#!/usr/bin/env bash
# The main job: build the builder and the stubs, make a demo self-extractor
# from a folder of sample files, run it under Wine unattended (-AUTO) and
# check its exit code and what it unzipped.
#   build/demo/demo.exe     the product image (i386 stub)
#   build/demo/demo64.exe   the same archive on the x86-64 stub, run here
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# Only what the demo needs: mksfx and the two stubs (the x86-64 sub-build
# also makes mksfx.exe and the Wine test driver); no tests, no benchmarks.
bash scripts/build.sh mksfx stub_i686 stub_x86_64

demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo/input/docs/notes" "$demo/input/data"
for i in $(seq 1 40); do
  echo "Line $i of the demo text, compressed with Deflate inside the image."
done > "$demo/input/docs/readme.txt"
printf 'A note in a nested folder.\n' > "$demo/input/docs/notes/note.txt"
head -c 100000 /dev/urandom > "$demo/input/data/random.bin"
: > "$demo/input/data/empty.txt"
(cd "$demo/input" && zip -q -r -9 "$demo/demo.zip" .)

mksfx=$root/build/bin/mksfx
"$mksfx" --info "Folvex demo" --folder '.' -o "$demo/demo.exe" "$demo/demo.zip"
"$mksfx" --stub "$root/build/bin/sfxstub64.exe" --info "Folvex demo" \
  -o "$demo/demo64.exe" "$demo/demo.zip"
"$mksfx" --verify "$demo/demo.exe"
"$mksfx" --list "$demo/demo.exe"

export WINEPREFIX=$root/build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
# A fixed address layout: see scripts/wine_desktop.sh.
wine=(setarch -R /usr/lib/wine/wine64)
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Preparing the Wine prefix (once)..."
  xvfb-run -a "${wine[@]}" wineboot -i >/dev/null 2>&1 || true
fi

# Wine's Z: drive is the host's root folder.
out=$demo/output
winout="Z:$(echo "$out" | tr / '\\')"
echo "Running demo64.exe -AUTO \"$winout\" under Wine..."
status=0
timeout 300 xvfb-run -a "${wine[@]}" "$demo/demo64.exe" -AUTO "$winout" || status=$?
if [ "$status" -ne 0 ]; then
  echo "demo64.exe ended with exit code $status (0: every entry unzipped)" >&2
  exit 1
fi

diff -r "$demo/input" "$out"
echo
echo "Demo self-extractor: $demo/demo.exe ($(wc -c < "$demo/demo.exe") bytes)"
echo "Stub size: $(wc -c < "$root/build/bin/sfxstub32.exe") bytes"
echo "Unzipped under Wine into $out (exit code 0): identical to the input."
