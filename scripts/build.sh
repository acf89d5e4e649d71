#!/usr/bin/env bash
# Configures and builds everything into build/: the native core, tests and
# tools, and both stubs. Artifacts land in build/bin/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
