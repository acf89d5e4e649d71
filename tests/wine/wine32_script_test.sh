#!/usr/bin/env bash
# scripts/wine32.sh as the tests and the benchmark use it: a run ends with
# the program's exit code, and a run over its time limit is killed together
# with its Wine. Runs last among the wine32 tests: the kill ends the
# prefix's Wine, which the next start would pay for.
# Usage: wine32_script_test.sh SOURCE_DIR PREFIX   (exit 77: not set up here)
set -uo pipefail
script=${1:?usage: wine32_script_test.sh SOURCE_DIR PREFIX}/scripts/wine32.sh
export WINEPREFIX32=${2:?usage: wine32_script_test.sh SOURCE_DIR PREFIX}
root=${FOLVEX_I386_ROOT:-/opt/folvex-i386}
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

why=$(bash "$script" check 2>&1) || { echo "skipped: $why"; exit 77; }

bash "$script" run cmd /c exit 7
status=$?
[ "$status" -eq 7 ] || fail "cmd /c exit 7 ended the run with $status"

# Notepad never ends by itself.
start=$SECONDS
WINE32_TIMEOUT=20 bash "$script" run notepad
status=$?
[ "$status" -eq 124 ] || fail "a run over its limit ended with $status, not 124"
[ $((SECONDS - start)) -lt 120 ] || fail "the limit of 20 s took $((SECONDS - start)) s"
sleep 2
left=$(find /proc -mindepth 2 -maxdepth 2 -name root -lname "$(readlink -f "$root/chroot")" \
         2>/dev/null | cut -d/ -f3 | while read -r p; do
         tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX32" &&
           tr '\0' ' ' < "/proc/$p/cmdline"; done)
[ -z "$left" ] || fail "Wine of the prefix still runs after the limit: $left"

[ "$failed" -eq 0 ] && echo "wine32.sh: exit codes and limits hold"
exit "$failed"
