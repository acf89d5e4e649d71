#!/usr/bin/env bash
# The Wine environments of the tests, one owner each: CTest's fixture set-up
# starts one, its clean-up ends exactly what the set-up started.
#
#   wine_env.sh up64 BUILD     display, openbox, a wineserver that stays, the
#                              prefix BUILD/wineprefix and its desktop, held
#                              open; state in BUILD/wine64.env
#   wine_env.sh down64 BUILD   ends them
#   wine_env.sh up32 BUILD     display and openbox for 32-bit Wine, its server,
#                              the prefix BUILD/wineprefix32 (scripts/wine32.sh)
#                              and its desktop, held open; state in
#                              BUILD/wine32.env; exit 77 when 32-bit Wine
#                              cannot run here
#   wine_env.sh down32 BUILD   ends them and the chroot's mounts (when unused)
#
# The test processes read DISPLAY from the state file and never start or end
# a display, a server or a desktop themselves.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
scripts=$here/../../scripts
build=$(realpath -m "${2:?usage: wine_env.sh up64|down64|up32|down32 BUILD}")
japanese_font_key='HKCU\Software\Wine\Fonts\Replacements'
# A fixed address layout, as the tests' own starts have it (see
# scripts/wine_desktop.sh).
wine64=(setarch -R /usr/lib/wine/wine64)
# Emulated, explorer takes a while to come up.
HOLD_START_SECONDS=120

# Starts COMMAND (a winedriver --hold) in its own session and waits until it
# holds the desktop: a person's desktop stays up between programs, and so
# does the tests' (see tools/winedriver/hold.h). Its process id goes into
# STATE; ending the server ends it.
hold_desktop() {  # STATE COMMAND...
  local state=$1 log=${1%.env}-hold.log holder
  shift
  : > "$log"
  setsid "$@" </dev/null >"$log" 2>&1 &
  holder=$!
  echo "HOLDER_PID=$holder" >> "$state"
  for _ in $(seq $((HOLD_START_SECONDS * 10))); do
    grep -q '^HOLDING' "$log" && return 0
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  echo "the desktop holder did not start: $(tr '\n' ' ' < "$log")"
  exit 1
}

# The holder's process id as hold_desktop wrote it to STATE.
holder_of() { sed -n 's/^HOLDER_PID=//p' "$1" 2>/dev/null; }

# Ends the holder when the server's end left it running.
release_desktop() {  # HOLDER_PID
  local holder=$1
  [ -n "$holder" ] || return 0
  for _ in $(seq 50); do
    grep -qs -- --hold "/proc/$holder/cmdline" || return 0
    sleep 0.1
  done
  kill -9 "$holder" 2>/dev/null || true
}

up64() {
  local state=$build/wine64.env prefix=$build/wineprefix
  [ -x /usr/lib/wine/wine64 ] || { echo "skipped: Wine (wine64) is not installed"; exit 77; }
  # What an earlier run could not end (killed before its clean-up) goes first.
  bash "$scripts/wine_desktop.sh" stop "$state"
  bash "$scripts/wine_desktop.sh" start "$state" "$prefix"
  # Screenshots show frames and captions drawn by Wine itself, with its own
  # fonts, the same with or without a window manager.
  local fonts=$prefix/drive_c/windows/Fonts font
  mkdir -p "$fonts"
  for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
    [ ! -f "/usr/share/wine/fonts/$font" ] || cp -f "/usr/share/wine/fonts/$font" "$fonts/"
  done
  # Japanese text: Wine links its dialog and box fonts to "MS UI Gothic",
  # which here is the IPA font (fonts-ipafont-gothic).
  # shellcheck disable=SC1090
  (. "$state"; export DISPLAY WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
   { "${wine64[@]}" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f \
       </dev/null >/dev/null 2>&1 &&
     "${wine64[@]}" reg add "$japanese_font_key" /v "MS UI Gothic" /d IPAPGothic /f \
       </dev/null >/dev/null 2>&1; } || { echo "wine reg add failed"; exit 1; }
   hold_desktop "$state" "${wine64[@]}" "$build/bin/winedriver.exe" --hold)
  echo "Wine 64 up: $(tr '\n' ' ' < "$state")"
}

down64() {
  local state=$build/wine64.env holder
  [ -f "$state" ] || return 0
  holder=$(holder_of "$state")
  bash "$scripts/wine_desktop.sh" stop "$state"
  release_desktop "$holder"
}

up32() {
  local state=$build/wine32.env why
  why=$(bash "$scripts/wine32.sh" check 2>&1) || { echo "skipped: $why"; exit 77; }
  down32
  bash "$scripts/wine_desktop.sh" start "$state"
  # The chroot has no fonts for Japanese; Wine also loads the prefix's own
  # (linked as below).
  local fonts=$build/wineprefix32/drive_c/windows/Fonts font
  mkdir -p "$fonts"
  for font in /usr/share/fonts/opentype/ipafont-gothic/*.ttf; do
    [ ! -f "$font" ] || cp -f "$font" "$fonts/"
  done
  local display
  display=$(sed -n 's/^DISPLAY=//p' "$state")
  # The server's id goes into the state file, for down32.
  DISPLAY32=$display WINEPREFIX32=$build/wineprefix32 bash "$scripts/wine32.sh" up >> "$state"
  DISPLAY32=$display WINEPREFIX32=$build/wineprefix32 bash "$scripts/wine32.sh" run \
    reg add "$japanese_font_key" /v "MS UI Gothic" /d IPAPGothic /f </dev/null >/dev/null 2>&1 ||
    { echo "wine reg add failed"; exit 1; }
  # No time limit: it lasts until down32 ends the server.
  hold_desktop "$state" env WINE32_TIMEOUT=0 DISPLAY32="$display" WINEPREFIX32="$build/wineprefix32" \
    bash "$scripts/wine32.sh" run "$build/bin/winedriver32.exe" --hold
  echo "Wine 32 up: $(tr '\n' ' ' < "$state")"
}

down32() {
  local state=$build/wine32.env server
  [ -f "$state" ] || return 0
  server=$(sed -n 's/^WINE32_SERVER_PID=//p' "$state")
  WINEPREFIX32=$build/wineprefix32 bash "$scripts/wine32.sh" down "$server"
  release_desktop "$(holder_of "$state")"
  bash "$scripts/wine_desktop.sh" stop "$state"
}

case "${1:-}" in
  up64) up64 ;;
  down64) down64 ;;
  up32) up32 ;;
  down32) down32 ;;
  *) echo "usage: wine_env.sh up64|down64|up32|down32 BUILD" >&2; exit 2 ;;
esac
