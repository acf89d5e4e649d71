#!/usr/bin/env bash
# Configures and builds into build/; artifacts land in build/bin/.
#   bash scripts/build.sh              everything: the native core, tests,
#                                      tools, benchmarks and both stubs
#   bash scripts/build.sh TARGET...    only these targets (scripts/demo.sh
#                                      builds mksfx and the two stubs)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build --target "$@"
else
  cmake --build build
fi
