#!/usr/bin/env bash
# Runs every test: the native unit and tool tests and the Wine end-to-end
# tests of the main build, the product itself (the i686 stub) under 32-bit
# Wine in an emulated i386 environment, the native tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and bounded fuzzing runs
# of the decoder, the whole run and the builder.
#   bash scripts/test.sh            everything
#   FUZZ_SECONDS=0 bash scripts/test.sh   skip fuzzing
# The 32-bit environment is built on first use (about 10 minutes, as root;
# see scripts/wine32.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/deps.sh
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/wine32.sh check 2>/dev/null || bash scripts/wine32.sh setup
else
  echo "Not root: the 32-bit Wine tests will be skipped (scripts/wine32.sh needs root)."
fi

step() { printf '\n=== %s ===\n' "$*"; }

step "build (native, tools, both stubs)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -- -j2

step "stub size"
wc -c build/bin/sfxstub32.exe build/bin/sfxstub64.exe

step "native and Wine tests"
(cd build && ctest --output-on-failure -j2 -LE wine32)

step "the i686 stub under 32-bit Wine (emulated: slow)"
(cd build && ctest --output-on-failure -L wine32)

step "native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSFX_SANITIZE=ON \
  -DSFX_BUILD_STUBS=OFF >/dev/null
cmake --build build-asan -- -j2
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j2 -L native)

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  step "fuzzing the decoder and the builder for ${fuzz_seconds}s each"
  bash tests/fuzz/run_fuzz.sh "$fuzz_seconds"
fi

step "all tests passed"
