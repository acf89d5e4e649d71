#!/usr/bin/env bash
# Every function pointer the 32-bit stub calls through and every callback
# it hands to the system carries its calling convention. On i686 a
# mismatch between stdcall and cdecl links and runs until the first call
# leaves the stack wrong, so it is refused here at compile time:
#  1. the function types kept for what GetProcAddress finds are exactly the
#     system's (conventions_check.cpp, with gcc and clang);
#  2. no stub source casts a function across calling conventions or into a
#     function type of another shape (clang -Wcast-calling-convention,
#     -Wcast-function-type, as errors);
#  3. both compilers still refuse such faults (conventions_fault.cpp).
# Usage: check_conventions.sh SOURCE_DIR GENERATED_DIR
set -euo pipefail
src=${1:?usage: check_conventions.sh SOURCE_DIR GENERATED_DIR}
generated=${2:?usage: check_conventions.sh SOURCE_DIR GENERATED_DIR}
here=$src/tests/abi
target=i686-w64-mingw32
gcc=(i686-w64-mingw32-g++ -std=c++17 -fsyntax-only -I"$src/src" -I"$generated" -Wall -Wextra
     -Werror=cast-function-type)
clang=(clang++ --target=$target -std=c++17 -fsyntax-only -I"$src/src" -I"$generated"
       -Werror=cast-calling-convention -Werror=cast-function-type)
failed=0

"${gcc[@]}" "$here/conventions_check.cpp" || failed=1
"${clang[@]}" "$here/conventions_check.cpp" || failed=1

mapfile -t sources < <(find "$src/src" -name '*.cpp' -not -path '*/platform/native/*' | sort)
"${clang[@]}" "${sources[@]}" || failed=1

for fault in 1 2 3; do
  if "${clang[@]}" -DFAULT=$fault "$here/conventions_fault.cpp" 2>/dev/null; then
    echo "clang let fault $fault of conventions_fault.cpp through" >&2
    failed=1
  fi
done
for fault in 2 3; do
  if "${gcc[@]}" -DFAULT=$fault "$here/conventions_fault.cpp" 2>/dev/null; then
    echo "gcc let fault $fault of conventions_fault.cpp through" >&2
    failed=1
  fi
done

[ "$failed" -eq 0 ] && echo "calling conventions: checked"
exit "$failed"
