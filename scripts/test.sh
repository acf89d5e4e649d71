#!/usr/bin/env bash
# Runs every test: the native unit and tool tests and the Wine end-to-end
# tests of the main build, the product itself (the i686 stub) under 32-bit
# Wine in an emulated i386 environment, the native tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and bounded fuzzing runs
# of the decoder, the whole run and the builder.
#   bash scripts/test.sh            everything
#   FUZZ_SECONDS=0 bash scripts/test.sh   skip fuzzing
# The 32-bit environment is built on first use (as root; see scripts/wine32.sh).
#
# What does not depend on each other runs side by side, the side work
# niced: the 32-bit environment is set up during the main build, and the
# sanitizer build, its tests and the fuzzing run beside the tests of the
# main build (which mostly wait on Wine).
# Each step's wall time is printed at the end (and kept in build/test-times.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
logs=$root/build/test-logs
begin=$SECONDS
times=()
# Builds and the native tests take every processor; the Wine tests run one
# at a time whatever the count (they share a prefix).
cpus=$(nproc)

step() { printf '\n=== %s ===\n' "$*"; }
# Runs "$@" as step NAME and records its wall time.
timed() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  times+=("$(printf '%6ss  %s' $((SECONDS - start)) "$name")")
}
# Starts "$@" niced in the background as step NAME; its output goes to a log.
background() {
  local name=$1
  shift
  mkdir -p "$logs"
  (renice -n 10 "$BASHPID" >/dev/null; start=$SECONDS; status=0; "$@" || status=$?
   echo "$((SECONDS - start))" > "$logs/$name.seconds"; exit "$status") > "$logs/$name.log" 2>&1 &
  eval "job_$name=$!"
  jobs_started+=("$!")
}
# Background steps run in process groups of their own (job control): a run
# that fails ends them, with whatever they started.
set -m
jobs_started=()
end_jobs() {
  local pid
  for pid in "${jobs_started[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
trap end_jobs EXIT
# Waits for background step NAME; shows its log; fails the run when it failed.
finish() {
  local name=$1 pid status=0
  pid=$(eval echo "\$job_$name")
  wait "$pid" || status=$?
  step "$name (ran beside the others)"
  cat "$logs/$name.log"
  times+=("$(printf '%6ss  %s (beside)' "$(cat "$logs/$name.seconds" 2>/dev/null || echo '?')" "$name")")
  [ "$status" -eq 0 ] || { echo "$name failed with status $status" >&2; exit "$status"; }
}

step "packages"
timed packages bash scripts/deps.sh

wine32=false
if [ "$(id -u)" -eq 0 ]; then
  wine32=true
  if ! bash scripts/wine32.sh check 2>/dev/null; then
    background wine32_setup bash scripts/wine32.sh setup
  else
    wine32=ready
  fi
else
  echo "Not root: the 32-bit Wine tests will be skipped (scripts/wine32.sh needs root)."
fi

# The sanitizer build makes only what its tests run, with line tables for
# the reports' stacks rather than full debug information.
sanitized() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSFX_SANITIZE=ON \
    -DSFX_BUILD_STUBS=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 >/dev/null
  cmake --build build-asan --target unit_tests -- -j"$cpus"
}
# The sanitized tests run as two processes, each taking every other test,
# not as one process a test: a sanitized process takes long to start and to
# end, and 350 of them took half again the time.
sanitized_tests() {
  local shard status=0 pids=()
  for shard in 0 1; do
    GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard ASAN_OPTIONS=detect_leaks=1 \
      UBSAN_OPTIONS=print_stacktrace=1 build-asan/bin/unit_tests --gtest_brief=1 \
      > "$logs/sanitized-$shard.log" 2>&1 &
    pids+=("$!")
  done
  for shard in 0 1; do
    wait "${pids[$shard]}" || status=$?
    cat "$logs/sanitized-$shard.log"
  done
  return "$status"
}
fuzz_seconds=${FUZZ_SECONDS:-60}
fuzzing() {
  if [ "$fuzz_seconds" -gt 0 ]; then
    echo "fuzzing the decoder, the builder and whole runs for ${fuzz_seconds}s each"
    bash tests/fuzz/run_fuzz.sh "$fuzz_seconds"
  fi
}
sanitized_then_fuzzing() { sanitized && sanitized_tests && fuzzing; }

step "build (native, tools, both stubs)"
mkdir -p build
timed build bash -c 'cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
                     cmake --build build -- -j'"$cpus"

step "stub size"
wc -c build/bin/sfxstub32.exe build/bin/sfxstub64.exe

# Beside everything below, niced: the sanitizer build and its tests, then
# the fuzzing, while the Wine tests mostly wait on Wine.
background sanitizers_and_fuzzing sanitized_then_fuzzing
step "native and 64-bit Wine tests"
timed tests bash -c 'cd build && ctest --output-on-failure -j'"$cpus"' -LE wine32'

if [ "$wine32" = true ]; then finish wine32_setup; fi
step "the i686 stub under 32-bit Wine (emulated: slow)"
timed wine32_tests bash -c 'cd build && ctest --output-on-failure -L wine32'
finish sanitizers_and_fuzzing

step "all tests passed"
times+=("$(printf '%6ss  %s' $((SECONDS - begin)) "whole test command")")
printf '%s\n' "${times[@]}" | tee build/test-times.txt
