#!/usr/bin/env bash
# Runs every test: the native unit and tool tests and the Wine end-to-end
# tests of the main build, the native tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and bounded fuzzing runs of the decoder and the
# builder.
#   bash scripts/test.sh            everything
#   FUZZ_SECONDS=0 bash scripts/test.sh   skip fuzzing
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/deps.sh

step() { printf '\n=== %s ===\n' "$*"; }

step "build (native, tools, both stubs)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -- -j2

step "stub size"
wc -c build/bin/sfxstub32.exe build/bin/sfxstub64.exe

step "native and Wine tests"
(cd build && ctest --output-on-failure -j2)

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
