#!/usr/bin/env bash
# scripts/wine32.sh as the tests and the benchmark use it, in the fixture's
# environment: a run ends with the program's exit code, and a run over its
# time limit is killed with everything it started, while the fixture's
# server stays.
# Usage: wine32_script_test.sh SOURCE_DIR BUILD_DIR   (exit 77: not set up here)
set -uo pipefail
usage="usage: wine32_script_test.sh SOURCE_DIR BUILD_DIR"
script=${1:?$usage}/scripts/wine32.sh
build=${2:?$usage}
export WINEPREFIX32=$build/wineprefix32
root=${FOLVEX_I386_ROOT:-/opt/folvex-i386}
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

why=$(bash "$script" check 2>&1) || { echo "skipped: $why"; exit 77; }
DISPLAY32=$(sed -n 's/^DISPLAY=//p' "$build/wine32.env" 2>/dev/null)
[ -n "$DISPLAY32" ] || { echo "FAILED: no fixture state in $build/wine32.env" >&2; exit 1; }
export DISPLAY32
server=$(sed -n 's/^WINE32_SERVER_PID=//p' "$build/wine32.env")

bash "$script" run cmd /c exit 7
status=$?
[ "$status" -eq 7 ] || fail "cmd /c exit 7 ended the run with $status"

# Commands of the prefix's processes in the chroot, one a line.
prefix_commands() {
  find /proc -mindepth 2 -maxdepth 2 -name root -lname "$(readlink -f "$root/chroot")" 2>/dev/null |
    cut -d/ -f3 | while read -r p; do
      tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX32" &&
        tr '\0' ' ' < "/proc/$p/cmdline" && echo
    done
}

# Notepad never ends by itself.
start=$SECONDS
WINE32_TIMEOUT=20 bash "$script" run notepad
status=$?
[ "$status" -eq 124 ] || fail "a run over its limit ended with $status, not 124"
[ $((SECONDS - start)) -lt 120 ] || fail "the limit of 20 s took $((SECONDS - start)) s"
sleep 2
left=$(prefix_commands | grep -i notepad)
[ -z "$left" ] || fail "the run's Wine still runs after the limit: $left"
[ -z "$server" ] || [ -e "/proc/$server" ] || fail "the fixture's wineserver ($server) ended with the run"

[ "$failed" -eq 0 ] && echo "wine32.sh: exit codes and limits hold"
exit "$failed"
