#!/bin/sh
# Builds the fuzz targets in a build folder of its own and fuzzes each for a
# bounded time: the Deflate decoder (seed streams made here with zlib), then
# the builder's ZIP reading, --list and --verify (seeds kept in seeds_mksfx/,
# written by make_mksfx_seeds.py), then whole runs of an image through the
# stub (seeds kept in seeds_sfx_run/, written by make_run_seeds.py). What
# long runs (a million executions a target) found is kept, minimised with
# -merge=1, in corpus_inflate/, corpus_mksfx/ and corpus_sfx_run/, read as
# seeds too.
#   tests/fuzz/run_fuzz.sh [seconds]      (default 60 per target)
# Exits nonzero when a fuzzer finds a crash, leak, hang or bad result; the
# input that did it is left in the build folder as crash-*, leak-* or timeout-*.
set -eu
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${SFX_FUZZ_BUILD_DIR:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DSFX_FUZZ=ON \
  -DSFX_BUILD_STUBS=OFF -DSFX_BUILD_TESTS=OFF >/dev/null
cpus=$(nproc)
cmake --build "$build" --target fuzz_inflate fuzz_mksfx fuzz_sfx_run -- -j"$cpus"

seeds=$build/fuzz/seeds
corpus=$build/fuzz/corpus
mkdir -p "$seeds" "$corpus"
python3 - "$seeds" <<'PY'
import os, random, sys, zlib
out = sys.argv[1]
rng = random.Random(1)
words = [b"alpha", b"beta", b"window", b"block", b"stored", b"deflate", b"\n"]
samples = {
    "text": b" ".join(rng.choice(words) for _ in range(1500)),
    "binary": bytes((i * 7 + (i >> 5)) & 0xff for i in range(6000)),
    "zero": bytes(5000),
    "random": bytes(rng.randrange(256) for _ in range(1200)),
    "short": b"a",
    "empty": b"",
}
settings = [(0, zlib.Z_DEFAULT_STRATEGY), (1, zlib.Z_DEFAULT_STRATEGY),
            (6, zlib.Z_DEFAULT_STRATEGY), (9, zlib.Z_DEFAULT_STRATEGY),
            (6, zlib.Z_FIXED), (6, zlib.Z_HUFFMAN_ONLY), (6, zlib.Z_RLE)]
for name, data in samples.items():
    for level, strategy in settings:
        c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
        stream = c.compress(data) + c.flush()
        with open(os.path.join(out, "%s_%d_%d" % (name, level, strategy)), "wb") as f:
            f.write(stream)
PY

# The decoder and the builder are fuzzed side by side, each for its whole
# time on a processor of its own; whole runs follow, or run beside them when
# there are processors enough for all three and the tests beside.
"$build/bin/fuzz_inflate" -max_total_time="$seconds" -timeout=10 -max_len=16384 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$seeds" \
  "$root/tests/fuzz/corpus_inflate" > "$build/fuzz/inflate.log" 2>&1 &
inflate=$!

# Whole runs of an image. The build folder's corpus takes the new inputs; the
# seeds and the kept corpora in the repository stay as they are.
whole_runs() {
  corpus=$build/fuzz/corpus_sfx_run
  mkdir -p "$corpus"
  "$build/bin/fuzz_sfx_run" -max_total_time="$seconds" -timeout=5 -max_len=16384 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/sfx_run-" "$corpus" \
    "$root/tests/fuzz/seeds_sfx_run" "$root/tests/fuzz/corpus_sfx_run"
}
runs=""
if [ "$cpus" -ge 6 ]; then
  whole_runs > "$build/fuzz/sfx_run.log" 2>&1 &
  runs=$!
fi

corpus=$build/fuzz/corpus_mksfx
mkdir -p "$corpus"
status=0
"$build/bin/fuzz_mksfx" -max_total_time="$seconds" -timeout=10 -max_len=16384 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/mksfx-" "$corpus" \
  "$root/tests/fuzz/seeds_mksfx" "$root/tests/fuzz/corpus_mksfx" || status=$?
wait "$inflate" || status=$?
cat "$build/fuzz/inflate.log"
if [ -n "$runs" ]; then
  wait "$runs" || status=$?
  cat "$build/fuzz/sfx_run.log"
  exit "$status"
fi
[ "$status" -eq 0 ] || exit "$status"
whole_runs
