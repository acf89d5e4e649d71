#!/usr/bin/env bash
# A desktop for Wine with nobody at the screen: a virtual display (Xvfb), a
# small window manager (openbox) on it and, when a prefix is given, a 64-bit
# wineserver that stays until `stop` with Wine's services started and the
# prefix made. The tests' fixtures and the benchmark use it, so that every
# Wine run finds the same desktop a person's would be.
#
#   wine_desktop.sh start STATE [WINEPREFIX]   start; writes STATE (KEY=VALUE lines)
#   wine_desktop.sh stop STATE                 ends exactly what `start` wrote to STATE
#
# STATE holds DISPLAY, WINEPREFIX and the process ids of what was started
# (XVFB_PID, OPENBOX_PID, WINESERVER_PID); callers take DISPLAY and
# WINEPREFIX from it. A window manager matters for time: without one, Wine
# waits up to 2 s for a confirmation that a closed window is gone, once per
# run that showed a window.
#
# Everything started here gets its own session and none of the caller's
# descriptors: a caller that reads this script's output to its end (CTest)
# does not wait for the display or the server.
set -euo pipefail

# Wine runs with a fixed address layout: Debian's has no preloader, and the
# kernel's randomised heap lands on the shared user data page at 0x7ffe0000
# once in thousands of starts, which then end at once with status 1.
# Programs that Wine starts (its services, the desktop) inherit it.
WINE64=(setarch -R /usr/lib/wine/wine64)
WINESERVER=/usr/lib/wine/wineserver
START_SECONDS=30

say() { echo "wine_desktop: $*" >&2; }
die() { say "$*"; exit 2; }

# Whether process $1 runs the program named $2 (guards against a reused id).
runs() {
  [ -n "$1" ] && [ -e "/proc/$1" ] && [ "$(basename "$(readlink "/proc/$1/exe" 2>/dev/null)")" = "$2" ]
}

# Ends process $1 when it still runs program $2: TERM, then KILL after a while.
end_process() {
  local pid=$1 name=$2
  runs "$pid" "$name" || return 0
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    runs "$pid" "$name" || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

# The wineserver of prefix $1: the one working in the prefix's server folder
# (named after the prefix's device and inode).
server_of() {
  local folder p
  folder=$(printf 'server-%x-%x' "$(stat -c %d "$1")" "$(stat -c %i "$1")")
  for p in $(pgrep -x wineserver64); do
    [ "$(basename "$(readlink "/proc/$p/cwd" 2>/dev/null)")" = "$folder" ] && echo "$p"
  done
  return 0
}

cmd_start() {
  local state=$1 prefix=${2:-}
  [ ! -s "$state" ] || { STATE_FILE=/dev/null; die "$state exists: stop that desktop first"; }
  mkdir -p "$(dirname "$state")"
  state=$(realpath "$state")
  local log=${state%.env}.log number=""
  : > "$log"
  : > "$state"
  # -displayfd: Xvfb picks a free display and writes its number when ready.
  # The file exists before Xvfb starts: the loop below may read it first.
  : > "$state.display"
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$state.display" \
    </dev/null >>"$log" 2>&1 &
  echo "XVFB_PID=$!" >> "$state"
  for _ in $(seq $((START_SECONDS * 10))); do
    number=$(tr -dc 0-9 < "$state.display")
    [ -n "$number" ] && break
    sleep 0.1
  done
  rm -f "$state.display"
  [ -n "$number" ] || die "Xvfb did not start; see $log"
  export DISPLAY=:$number
  echo "DISPLAY=$DISPLAY" >> "$state"

  # The display answers before anything else connects to it.
  for _ in $(seq $((START_SECONDS * 10))); do
    xprop -root >/dev/null 2>&1 && break
    sleep 0.1
  done
  xprop -root >/dev/null 2>&1 || die "Xvfb does not answer on $DISPLAY; see $log"

  # Running once it names itself on the root window. One that ends first
  # (once in many runs it could not open the display) is started again.
  local openbox="" starts=0
  for _ in $(seq $((START_SECONDS * 10))); do
    if { [ -z "$openbox" ] || ! kill -0 "$openbox" 2>/dev/null; } && [ "$starts" -lt 3 ]; then
      [ "$starts" -eq 0 ] || say "openbox ended before it ran; starting it again"
      setsid openbox --sm-disable </dev/null >>"$log" 2>&1 &
      openbox=$!
      starts=$((starts + 1))
      echo "OPENBOX_PID=$openbox" >> "$state"
    fi
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' ||
    die "openbox did not start; see $log"

  [ -n "$prefix" ] || return 0
  mkdir -p "$prefix"
  prefix=$(realpath "$prefix")
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  echo "WINEPREFIX=$WINEPREFIX" >> "$state"
  [ -z "$(server_of "$prefix")" ] || die "a wineserver already serves $prefix"
  # -p: the server stays after the last program ends, until `stop`; it
  # returns once the server listens (-w: setsid forks when it leads a
  # process group, and waits for that fork). A server an earlier stop ended
  # may still hold the prefix's lock: then the start fails and is tried
  # again. The daemon may also still be on its way into its server folder,
  # where server_of finds it.
  local server=""
  for _ in $(seq $((START_SECONDS * 10))); do
    server=$(server_of "$prefix")
    [ -n "$server" ] && break
    setsid -w "$WINESERVER" -p </dev/null >>"$log" 2>&1 || sleep 0.1
  done
  [ -n "$server" ] || die "the wineserver did not start; see $log"
  echo "WINESERVER_PID=$server" >> "$state"
  # The first program starts Wine's services, which live as long as the
  # server; on a new prefix Wine makes the prefix first (its own wineboot).
  # Never `wineboot -i` here: that is a second wineboot beside Wine's own,
  # and its second services.exe leaves RpcSs unable to start, so every
  # program that starts the desktop then waits 10 s for it and leaves it
  # lingering with the caller's output.
  timeout -k 10 600 setsid "${WINE64[@]}" cmd /c exit 0 </dev/null >>"$log" 2>&1 ||
    die "wine64 cmd failed; see $log"
}

cmd_stop() {
  local state=$1
  [ -f "$state" ] || return 0
  local XVFB_PID="" OPENBOX_PID="" WINESERVER_PID="" WINEPREFIX="" DISPLAY=""
  # shellcheck disable=SC1090
  . "$state"
  if runs "$WINESERVER_PID" wineserver64; then
    # The server ends its programs and saves the registry as it goes.
    WINEPREFIX=$WINEPREFIX "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true
    for _ in $(seq 100); do
      runs "$WINESERVER_PID" wineserver64 || break
      sleep 0.1
    done
    end_process "$WINESERVER_PID" wineserver64
  fi
  end_process "$OPENBOX_PID" openbox
  end_process "$XVFB_PID" Xvfb
  rm -f "$state"
}

case "${1:-}" in
  start)
    [ $# -ge 2 ] || die "usage: wine_desktop.sh start STATE [WINEPREFIX]"
    # A start that fails ends what it had started.
    trap 'status=$?; [ "$status" -eq 0 ] || cmd_stop "$STATE_FILE"; exit "$status"' EXIT
    STATE_FILE=$2
    cmd_start "$2" "${3:-}" ;;
  stop) [ $# -eq 2 ] || die "usage: wine_desktop.sh stop STATE"; cmd_stop "$2" ;;
  *) die "usage: wine_desktop.sh start STATE [WINEPREFIX] | stop STATE" ;;
esac
