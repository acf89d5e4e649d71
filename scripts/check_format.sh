#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what clang-format makes
# of it with the repository's .clang-format; names each such file.
#   bash scripts/check_format.sh [REPO]      check
#   bash scripts/check_format.sh --fix [REPO]  rewrite them in place
set -euo pipefail
fix=false
if [ "${1:-}" = "--fix" ]; then fix=true; shift; fi
cd "${1:-$(dirname "$0")/..}"
command -v clang-format >/dev/null || { echo "clang-format is not installed" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c' 2>/dev/null || find src tools tests bench \( -name '*.cpp' -o -name '*.h' \))
if $fix; then
  clang-format -i "${files[@]}"
  exit 0
fi
status=0
for file in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$file" 2>/dev/null; then
    echo "NOT FORMATTED: $file (bash scripts/check_format.sh --fix)" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "${#files[@]} files as clang-format writes them"
exit $status
