#!/usr/bin/env bash
# Runs the 32-bit stub the way it ships: Debian's 32-bit Wine inside an i386
# chroot. This kernel cannot execute 32-bit code, so binfmt_misc hands every
# i386 program to a static qemu-i386 (8.1 or newer: older ones mishandle
# MAP_FIXED_NOREPLACE and Wine never comes up). Nothing 32-bit is installed on
# the host. Everything here needs root (chroot, mount, binfmt).
#
#   wine32.sh setup              builds what is missing; about 20 s from scratch on a fast line (a download)
#   wine32.sh check              exit 0 when ready to run, else the reason on stderr
#   wine32.sh run EXE [ARGS...]  runs a Windows program; the exit code is the program's
#                                (124 when it ran out of time and was killed)
#   wine32.sh up                 for a caller that owns the prefix below for a while (the
#                                tests' fixture): starts its wineserver to stay until `down`,
#                                with Wine's services, making the prefix when new; prints
#                                WINE32_SERVER_PID=N
#   wine32.sh down [PID]         ends that server (PID as `up` printed it) and whatever
#                                still runs in the prefix; the chroot's mounts go when
#                                nothing else runs in it
#   wine32.sh kill               ends the Wine programs of the prefix below
#   wine32.sh stop               ends the Wine processes and the display this script
#                                started and removes the chroot's mounts (kept while
#                                other programs still run in the chroot)
#
# Environment:
#   FOLVEX_I386_ROOT  where it all lives (default /opt/folvex-i386): the chroot in
#                     $ROOT/chroot, qemu in $ROOT/qemu-i386, run state in $ROOT/run
#   WINEPREFIX32      host path of the Wine prefix (default $ROOT/chroot/root/.wine32)
#   WINE32_TIMEOUT    seconds a run may take before it is killed with its Wine (600; 0: no limit)
#   DISPLAY32         X display to use; by default a private Xvfb, kept until stop
#   WINEDEBUG, TZ     passed on (WINEDEBUG defaults to -all)
#   LC_ALL, LOCPATH   passed on: Wine's ANSI code page follows the locale; a
#                     private locale folder (LOCPATH) is shared into the chroot
#
# What the program sees: its own folder, the prefix and the host's /tmp are
# visible inside the chroot under their host paths, so host paths work as
# Z:\ paths and as the targets of drive links in the prefix. The chroot keeps
# these mounts (and the host's /dev) until `stop`: run `stop` before deleting it.
set -euo pipefail

ROOT=${FOLVEX_I386_ROOT:-/opt/folvex-i386}
CHROOT=$ROOT/chroot
QEMU=$ROOT/qemu-i386
STATE=$ROOT/run
PREFIX=$(realpath -m "${WINEPREFIX32:-$CHROOT/root/.wine32}")
SUITE=bookworm
QEMU_MIN=8.1
BINFMT_DIR=/proc/sys/fs/binfmt_misc
BINFMT=$BINFMT_DIR/qemu-i386
# The wineserver and Wine's services stay this long after the last program
# ended, so that the next start finds them running (seconds instead of a
# minute or more, emulated).
SERVER_LINGER=120
# What marks a finished chroot: the 32-bit Wine loader and its kernel32.
WINE_LOADER=/usr/lib/wine/wine
WINE_KERNEL32=/usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll

# What this script starts may outlive it (Xvfb, the wineserver): it must not
# keep the caller's descriptors open, neither its locks nor the pipes the
# caller reads to their end. Bash keeps its script on 255, close-on-exec.
close_inherited_fds() {
  local fd
  for fd in /proc/$$/fd/*; do
    fd=${fd##*/}
    if [ "$fd" -gt 2 ] && [ "$fd" -ne 255 ]; then eval "exec $fd>&-"; fi
  done
}
close_inherited_fds

say() { echo "wine32: $*" >&2; }
die() { say "$*"; exit 2; }

# --- checks ---------------------------------------------------------------

qemu_version() { "$QEMU" --version 2>/dev/null | awk 'NR == 1 { print $3 }'; }

qemu_ok() {
  [ -x "$QEMU" ] || return 1
  local v
  v=$(qemu_version)
  [ -n "$v" ] && [ "$(printf '%s\n' "$QEMU_MIN" "$v" | sort -V | head -n1)" = "$QEMU_MIN" ]
}

# An interrupted set-up leaves its marker (or, of earlier versions, the
# debootstrap folder) behind.
chroot_ok() {
  [ -x "$CHROOT$WINE_LOADER" ] && [ -f "$CHROOT$WINE_KERNEL32" ] && [ ! -d "$CHROOT/debootstrap" ] &&
    [ ! -e "$CHROOT/.unpacking" ]
}

# Prints why the environment cannot run a program yet; nothing when it can.
not_ready_reason() {
  if [ "$(id -u)" -ne 0 ]; then echo "needs root (chroot, mounts, binfmt_misc)"; return; fi
  if [ ! -x "$QEMU" ]; then echo "no qemu-i386 at $QEMU (run: wine32.sh setup)"; return; fi
  if ! qemu_ok; then echo "$QEMU is version $(qemu_version), $QEMU_MIN or newer is needed"; return; fi
  if ! chroot_ok; then echo "no finished i386 chroot with 32-bit Wine at $CHROOT (run: wine32.sh setup)"; return; fi
  if [ -z "${DISPLAY32:-}" ] && ! command -v Xvfb >/dev/null; then echo "no Xvfb and no DISPLAY32"; return; fi
}

# --- setup ----------------------------------------------------------------

# The Debian archive of $SUITE that this machine's apt already uses: the
# first URI listed for that suite, from a deb822 .sources file or a one-line
# "deb" entry. Never a guess: without one, setup stops and says so.
find_mirror() {
  if [ -n "${MIRROR:-}" ]; then echo "$MIRROR"; return; fi
  local found
  found=$({
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # Stanzas are separated by blank lines; "Enabled: no" turns one off.
      awk -v suite="$SUITE" '
        function flush() {
          if (uris != "" && enabled && (" " suites " ") ~ (" " suite " ")) print uris
          uris = ""; suites = ""; enabled = 1
        }
        BEGIN { enabled = 1 }
        /^[ \t]*$/ { flush(); next }
        $1 == "URIs:" { uris = $2 }
        $1 == "Suites:" { $1 = ""; suites = $0 }
        $1 == "Enabled:" && $2 == "no" { enabled = 0 }
        END { flush() }' "$f"
    done
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk -v suite="$SUITE" '$1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        if ($(i + 1) == suite) print $i
      }'
  } | awk 'NF { print; exit }') || true
  [ -n "$found" ] || die "no apt source for Debian $SUITE in /etc/apt/sources.list or /etc/apt/sources.list.d (set MIRROR to a Debian archive URL)"
  echo "$found"
}

install_host_tools() {
  local need=()
  command -v Xvfb >/dev/null || need+=(xvfb)
  [ ${#need[@]} -eq 0 ] && return
  say "installing ${need[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
}

# The static qemu-i386 of bookworm-backports, unpacked from its package with a
# private apt configuration: the host's sources stay as they are and nothing
# is installed.
fetch_qemu() {
  local mirror=$1 work
  work=$(mktemp -d)
  mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
  echo "deb $mirror $SUITE-backports main" > "$work/sources.list"
  local apt=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
             -o APT::Architecture=amd64 -o APT::Architectures=amd64 -o APT::Sandbox::User=root)
  say "fetching qemu-user from $SUITE-backports"
  apt-get "${apt[@]}" update -qq
  (cd "$work" && apt-get "${apt[@]}" download -qq -t "$SUITE-backports" qemu-user)
  dpkg-deb -x "$work"/qemu-user_*.deb "$work/unpacked"
  mkdir -p "$(dirname "$QEMU")"
  cp "$work/unpacked/usr/bin/qemu-i386" "$QEMU.new"
  mv "$QEMU.new" "$QEMU"
  rm -rf "$work"
}

# i386 ELF programs go to $QEMU. The F flag opens the interpreter now, so it
# also works inside the chroot, where $QEMU does not exist. Lost at reboot;
# machine-wide: an older registration under the same name is replaced.
register_binfmt() {
  mountpoint -q "$BINFMT_DIR" || mount -t binfmt_misc binfmt_misc "$BINFMT_DIR"
  # Another root's registration stays when its qemu is the same program.
  local current
  current=$(sed -n 's/^interpreter //p' "$BINFMT" 2>/dev/null || true)
  if [ -e "$BINFMT" ] && [ "$current" != "$QEMU" ] && ! cmp -s "$current" "$QEMU"; then
    echo -1 > "$BINFMT"
  fi
  if [ ! -e "$BINFMT" ]; then
    local magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    local mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf '%s' ":qemu-i386:M::$magic:$mask:$QEMU:F" > "$BINFMT_DIR/register"
  fi
  echo 1 > "$BINFMT"
}

# The i386 root holds only what 32-bit Wine needs: the packages of Wine, its
# fonts, a shell and the core utilities, with every dependency, unpacked by
# the host's own dpkg-deb and tar. Their maintainer scripts do not run (under
# emulation they were most of ten minutes); what of them Wine relies on is
# done here: merged-/usr links, root's account, the loader's cache.
CHROOT_PACKAGES=(wine wine32 fonts-liberation2 dash coreutils libc-bin)

# The i386 packages' dependency closure, downloaded with a private apt
# configuration (an empty package status, i386 only) into $1.
fetch_i386_packages() {
  local mirror=$1 work=$2
  mkdir -p "$work/lists/partial" "$work/archives/partial"
  : > "$work/status"
  echo "deb $mirror $SUITE main" > "$work/sources.list"
  local apt=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$work/lists" -o Dir::State::status="$work/status"
             -o Dir::Cache="$work" -o Dir::Cache::archives="$work/archives"
             -o APT::Architecture=i386 -o APT::Architectures=i386 -o APT::Sandbox::User=root
             -o APT::Install-Recommends=false -o Debug::NoLocking=true)
  say "fetching 32-bit Wine's packages for i386 from $mirror"
  apt-get "${apt[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive apt-get "${apt[@]}" install -y -qq --download-only \
    "${CHROOT_PACKAGES[@]}" >/dev/null
}

# What libwine's maintainer script does: Wine's user32 loads zlib1.dll, which
# Debian takes from libz-mingw-w64, marked as a Wine builtin DLL in Wine's
# folder of Windows DLLs.
wine_builtin_zlib() {
  local mingw arch in out
  for mingw in i686 x86_64; do
    arch=$mingw
    [ "$mingw" = i686 ] && arch=i386
    in=$CHROOT/usr/$mingw-w64-mingw32/lib/zlib1.dll
    out=$CHROOT/usr/lib/i386-linux-gnu/wine/$arch-windows/zlib1.dll
    [ -f "$in" ] && [ -d "$(dirname "$out")" ] || continue
    { head -c 64 "$in"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$in"; } > "$out"
  done
}

build_chroot() {
  local mirror=$1 work deb
  if [ -d "$CHROOT" ]; then
    say "removing the unfinished chroot at $CHROOT"
    unmount_all
    rm -rf --one-file-system "$CHROOT"
  fi
  work=$(mktemp -d)
  fetch_i386_packages "$mirror" "$work" || { rm -rf "$work"; die "cannot fetch the i386 packages"; }
  mkdir -p "$CHROOT"
  # Marks the root as unfinished until the last step.
  touch "$CHROOT/.unpacking"
  local dir
  for dir in bin sbin lib; do
    mkdir -p "$CHROOT/usr/$dir"
    ln -s "usr/$dir" "$CHROOT/$dir"
  done
  say "unpacking $(ls "$work"/archives/*.deb | wc -l) packages"
  for deb in "$work"/archives/*.deb; do
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$CHROOT" --keep-directory-symlink ||
      { rm -rf "$work"; die "cannot unpack $deb"; }
  done
  rm -rf "$work"
  mkdir -p "$CHROOT/root" "$CHROOT/tmp" "$CHROOT/etc"
  echo "root:x:0:0:root:/root:/bin/sh" > "$CHROOT/etc/passwd"
  echo "root:x:0:" > "$CHROOT/etc/group"
  wine_builtin_zlib
  # The loader's cache of library folders, as libc's trigger makes it.
  chroot "$CHROOT" /sbin/ldconfig
  rm -f "$CHROOT/.unpacking"
}

cmd_setup() {
  [ "$(id -u)" -eq 0 ] || die "setup needs root"
  local mirror
  mirror=$(find_mirror)
  mkdir -p "$ROOT" "$STATE"
  install_host_tools
  qemu_ok || fetch_qemu "$mirror"
  qemu_ok || die "$QEMU is version $(qemu_version), $QEMU_MIN or newer is needed"
  register_binfmt
  chroot_ok || build_chroot "$mirror"
  chroot_ok || die "the chroot at $CHROOT has no 32-bit Wine"
  mount_base
  chroot "$CHROOT" "$WINE_LOADER" --version
  # The mounts go with the last program: a run that ends before its 32-bit
  # tests leaves none behind.
  [ -n "$(chroot_processes)" ] || unmount_all
  say "ready: $CHROOT, $("$QEMU" --version | head -n1)"
}

cmd_check() {
  local why
  why=$(not_ready_reason)
  [ -z "$why" ] || die "$why"
}

# --- mounts ---------------------------------------------------------------

mount_at() {  # SOURCE INNER_PATH MOUNT_ARGS...
  local source=$1 inner=$2
  shift 2
  mountpoint -q "$CHROOT$inner" && return
  mkdir -p "$CHROOT$inner"
  mount "$@" "$source" "$CHROOT$inner"
}

mount_base() {
  mount_at proc /proc -t proc
  mount_at /dev /dev --bind
  mount_at devpts /dev/pts -t devpts -o newinstance,ptmxmode=0666
  mount_at tmpfs /dev/shm -t tmpfs
  mount_at /tmp /tmp --bind
}

# Whether host path $1 is the same file inside the chroot.
visible_inside() {
  [ -e "$CHROOT$1" ] && [ "$(stat -c %d:%i "$1")" = "$(stat -c %d:%i "$CHROOT$1")" ]
}

# The chroot's own path of host folder $1; a folder outside the chroot is
# shared under its host path when the chroot does not see it yet.
inner_folder() {
  case "$1" in
    "$CHROOT") echo / ;;
    "$CHROOT"/*) echo "${1#"$CHROOT"}" ;;
    *) visible_inside "$1" || share_folder "$1"; echo "$1" ;;
  esac
}

share_folder() {
  # A share whose host folder was made anew since is stale: it goes first.
  mountpoint -q "$CHROOT$1" && umount -l "$CHROOT$1"
  mkdir -p "$CHROOT$1"
  mount --bind "$1" "$CHROOT$1"
}

unmount_all() {
  local target
  # Deepest first; a lazy unmount for anything still busy.
  findmnt -rn -o TARGET | awk -v root="$CHROOT" 'index($0, root "/") == 1' | sort -r |
    while read -r target; do
      umount "$target" 2>/dev/null || umount -l "$target"
    done
}

# --- the display and the wineserver --------------------------------------

alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }

# Prints the display to use, starting a private Xvfb when there is none.
ensure_display() {
  if [ -n "${DISPLAY32:-}" ]; then echo "$DISPLAY32"; return; fi
  local pid number
  pid=$(cat "$STATE/xvfb.pid" 2>/dev/null || true)
  number=$(cat "$STATE/xvfb.display" 2>/dev/null || true)
  if alive "$pid" && [ -n "$number" ] && [ -S "/tmp/.X11-unix/X$number" ]; then
    echo ":$number"
    return
  fi
  # The file exists before Xvfb starts: the loop below may read it first.
  : > "$STATE/xvfb.display"
  # -displayfd: Xvfb picks a free display and writes its number when ready.
  # Its own session and no inherited output: it outlives this run by design.
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 \
    3>"$STATE/xvfb.display" 9>&- </dev/null >"$STATE/xvfb.log" 2>&1 &
  echo $! > "$STATE/xvfb.pid"
  for _ in $(seq 100); do
    number=$(tr -dc 0-9 < "$STATE/xvfb.display")
    [ -n "$number" ] && break
    sleep 0.1
  done
  [ -n "$number" ] || die "Xvfb did not start; see $STATE/xvfb.log"
  echo ":$number"
}

# The environment of every Wine process; WINEPREFIX is an inner path.
wine_env() {
  local prefix=$1 display=$2
  WINE_ENV=(PATH=/usr/lib/wine:/usr/bin:/bin HOME=/root USER=root LANG=C.UTF-8
            DISPLAY="$display" WINEPREFIX="$prefix" WINEARCH=win32
            WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml=")
  [ -z "${TZ:-}" ] || WINE_ENV+=(TZ="$TZ")
  [ -z "${LC_ALL:-}" ] || WINE_ENV+=(LC_ALL="$LC_ALL")
  [ -z "${INNER_LOCPATH:-}" ] || WINE_ENV+=(LOCPATH="$INNER_LOCPATH")
}

in_chroot() {  # COMMAND...   (Wine's environment must be set by wine_env)
  chroot "$CHROOT" /usr/bin/env -i "${WINE_ENV[@]}" "$@"
}

# Processes whose root is the chroot, one number a line.
chroot_processes() {
  find /proc -mindepth 2 -maxdepth 2 -name root -lname "$(readlink -f "$CHROOT")" 2>/dev/null |
    cut -d/ -f3
}

# The WINEPREFIX of process $1.
prefix_of() { tr '\0' '\n' < "/proc/$1/environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p'; }

# The wineserver of the prefix (inner path $1) running in the chroot, if any.
server_of() {
  local p
  for p in $(chroot_processes); do
    [[ "$(tr '\0' ' ' < "/proc/$p/cmdline" 2>/dev/null)" == *wineserver* ]] || continue
    [ "$(prefix_of "$p")" = "$1" ] && { echo "$p"; return 0; }
  done
  return 0
}

server_running() { [ -n "$(server_of "$1")" ]; }

# Wine's services start with the first program of a server and live as long
# as it does. Started here by a program of their own, they hold none of a
# caller's output: one reading it to the end would otherwise wait out the
# linger. On a new prefix that first program also makes the prefix.
ensure_wineserver() {
  server_running "$1" && return
  in_chroot /usr/lib/wine/wineserver -p"$SERVER_LINGER" </dev/null >/dev/null 2>&1 9>&- || true
  timeout -k 10 600 chroot "$CHROOT" /usr/bin/env -i "${WINE_ENV[@]}" "$WINE_LOADER" cmd /c exit 0 \
    </dev/null >/dev/null 2>&1 9>&- || true
}

# --- commands -------------------------------------------------------------

lock_state() {
  mkdir -p "$STATE"
  exec 9>"$STATE/lock"
  flock 9
}

unlock_state() { exec 9>&-; }

# Mounts, the prefix folder and the display: sets WINE_ENV.
prepare() {
  cmd_check
  lock_state
  register_binfmt
  mount_base
  mkdir -p "$PREFIX"
  INNER_PREFIX=$(inner_folder "$PREFIX")
  grep -qxF "$INNER_PREFIX" "$STATE/prefixes" 2>/dev/null || echo "$INNER_PREFIX" >> "$STATE/prefixes"
  local display
  display=$(ensure_display)
  INNER_LOCPATH=""
  [ -z "${LOCPATH:-}" ] || [ ! -d "$LOCPATH" ] || INNER_LOCPATH=$(inner_folder "$(realpath "$LOCPATH")")
  wine_env "$INNER_PREFIX" "$display"
}

cmd_run() {
  [ $# -ge 1 ] || die "usage: wine32.sh run EXE [ARGS...]"
  local exe=$1 program
  shift
  prepare
  # A file runs under its host path; anything else is a program name for
  # Wine to find (wineboot, cmd, ...).
  if [ -f "$exe" ]; then
    exe=$(readlink -f "$exe")
    program=$(inner_folder "$(dirname "$exe")")/$(basename "$exe")
  else
    program=$exe
  fi
  ensure_wineserver "$INNER_PREFIX"
  unlock_state

  # The working folder carries over when the chroot sees it.
  local dir=/ limit=${WINE32_TIMEOUT:-600} status=0
  visible_inside "$PWD" && dir=$PWD
  timeout -k 10 "$limit" chroot "$CHROOT" /usr/bin/env -i "${WINE_ENV[@]}" \
    /bin/sh -c 'cd "$1" 2>/dev/null || cd /; shift; exec "$@"' sh "$dir" "$WINE_LOADER" "$program" "$@" ||
    status=$?
  # timeout ended the run's process group: the program and what it started.
  # The server and Wine's services stay; they serve other runs.
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    say "timed out after ${limit}s: $exe"
    status=124
  fi
  return "$status"
}

cmd_up() {
  prepare
  if server_running "$INNER_PREFIX"; then
    # One left lingering by an earlier `run` ends by itself.
    say "waiting for the lingering wineserver of $PREFIX to end"
    for _ in $(seq $((SERVER_LINGER + 30))); do
      server_running "$INNER_PREFIX" || break
      sleep 1
    done
    server_running "$INNER_PREFIX" && die "a wineserver of $PREFIX runs and does not end"
  fi
  # -p: it stays until `down`. It returns once the server listens.
  in_chroot /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 9>&- ||
    die "the wineserver of $PREFIX did not start"
  local server
  server=$(server_of "$INNER_PREFIX")
  [ -n "$server" ] || die "the wineserver of $PREFIX did not start"
  # The first program starts Wine's services (they live as long as the
  # server); on a new prefix Wine makes the prefix first. Not `wineboot -i`:
  # beside Wine's own wineboot it starts a second services.exe, and RpcSs
  # then never starts (see wine_desktop.sh).
  timeout -k 10 900 chroot "$CHROOT" /usr/bin/env -i "${WINE_ENV[@]}" "$WINE_LOADER" cmd /c exit 0 \
    </dev/null >/dev/null 2>&1 9>&- || die "wine cmd failed in $PREFIX"
  unlock_state
  echo "WINE32_SERVER_PID=$server"
}

# Processes of the prefix (inner path $1) in the chroot.
prefix_processes() {
  local p
  for p in $(chroot_processes); do
    [ "$(prefix_of "$p")" = "$1" ] && echo "$p"
  done
  return 0
}

cmd_down() {
  local server=${1:-} inner
  [ "$(id -u)" -eq 0 ] || return 0
  [ -d "$CHROOT" ] || return 0
  lock_state
  case "$PREFIX" in
    "$CHROOT"/*) inner=${PREFIX#"$CHROOT"} ;;
    *) inner=$PREFIX ;;
  esac
  # Only the server `up` started: the process is a wineserver of this prefix.
  if [ -n "$server" ] && [ "$(server_of "$inner")" = "$server" ]; then
    wine_env "$inner" ""
    in_chroot /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 9>&- || true
    for _ in $(seq 100); do
      [ -e "/proc/$server" ] || break
      sleep 0.1
    done
  fi
  end_processes prefix_processes "$inner"
  if [ -f "$STATE/prefixes" ]; then
    grep -vxF "$inner" "$STATE/prefixes" > "$STATE/prefixes.new" || true
    mv "$STATE/prefixes.new" "$STATE/prefixes"
  fi
  # Someone else's Wine still runs in there: its mounts stay.
  [ -n "$(chroot_processes)" ] || unmount_all
}

cmd_kill() {
  prepare
  unlock_state
  in_chroot /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1 || true
}

# Processes inside the chroot of the prefixes (inner paths) listed in file
# $1: the Wine this script started.
own_processes() {
  local p
  for p in $(chroot_processes); do
    grep -qxF "$(prefix_of "$p")" "$1" && echo "$p"
  done
  return 0
}

end_processes() {  # PIDS_COMMAND...
  local pids
  pids=$("$@")
  [ -n "$pids" ] || return 0
  kill $pids 2>/dev/null || true
  for _ in $(seq 30); do
    pids=$("$@")
    [ -z "$pids" ] && return 0
    sleep 0.1
  done
  kill -9 $pids 2>/dev/null || true
}

cmd_stop() {
  [ "$(id -u)" -eq 0 ] || { say "not root: nothing of ours to stop"; return 0; }
  [ -d "$CHROOT" ] || return 0
  lock_state
  [ -f "$STATE/prefixes" ] && end_processes own_processes "$STATE/prefixes"
  rm -f "$STATE/prefixes"
  local xvfb
  xvfb=$(cat "$STATE/xvfb.pid" 2>/dev/null || true)
  if alive "$xvfb" && [ "$(readlink "/proc/$xvfb/exe")" = "$(command -v Xvfb)" ]; then
    kill "$xvfb" 2>/dev/null || true
  fi
  rm -f "$STATE/xvfb.pid" "$STATE/xvfb.display"
  # Someone else's Wine still runs in there: its mounts stay.
  if [ -n "$(chroot_processes)" ]; then
    say "other programs still run in $CHROOT; its mounts stay"
    return 0
  fi
  unmount_all
}

case "${1:-}" in
  setup) shift; cmd_setup "$@" ;;
  check) shift; cmd_check ;;
  run) shift; cmd_run "$@" ;;
  up) shift; cmd_up ;;
  down) shift; cmd_down "$@" ;;
  kill) shift; cmd_kill ;;
  stop) shift; cmd_stop ;;
  *) die "usage: wine32.sh setup | check | run EXE [ARGS...] | up | down [PID] | kill | stop" ;;
esac
