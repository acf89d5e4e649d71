#!/usr/bin/env bash
# The builder as installed: by cmake --install into a scratch prefix
# (prefix), by the Debian package unpacked into a scratch root (deb), and
# its manual page as man shows it (man). Each installed mksfx builds an
# image from a folder with no stub beside it and must find the installed one.
#   install_test.sh prefix|deb|man BUILD SOURCE
# Exit 77 (skipped) only when a tool the case needs is not installed.
set -euo pipefail

usage="usage: install_test.sh prefix|deb|man BUILD SOURCE"
kind=${1:?$usage}
build=$(realpath "${2:?$usage}")
source=$(realpath "${3:?$usage}")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

skip() {
  echo "skipped: $*"
  exit 77
}

# The files an install holds, relative to its prefix, one a line.
expected_files() {
  printf '%s\n' bin/mksfx share/doc/folvex/README.md share/folvex/sfxstub32.exe share/folvex/sfxstub64.exe \
    share/man/man1/mksfx.1
}

files_under() {
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort)
}

# The PE machine of an image: 14c (i386) or 8664 (x86-64).
machine() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], 'rb').read()
pe = struct.unpack_from('<I', data, 60)[0]
print('%x' % struct.unpack_from('<H', data, pe + 4)[0])
EOF
}

cmake_install() {
  cmake --install "$build" --prefix "$1" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    fail "cmake --install into $1"
    exit 1
  }
}

# What every installed tree must do; $1 is its prefix.
check_tree() {
  local prefix=$1 name=$2
  diff <(expected_files) <(files_under "$prefix") >&2 || fail "$name: the installed files differ from the list"
  for stub in sfxstub32.exe sfxstub64.exe; do
    cmp -s "$build/bin/$stub" "$prefix/share/folvex/$stub" || fail "$name: $stub is not the built stub"
  done
  cmp -s "$source/README.md" "$prefix/share/doc/folvex/README.md" || fail "$name: README.md differs"

  local work=$scratch/work-$name
  mkdir -p "$work/payload/sub"
  printf 'installed\n' >"$work/payload/readme.txt"
  printf 'deeper\n' >"$work/payload/sub/inner.txt"
  export SOURCE_DATE_EPOCH=1700000000

  # By its path, no stub beside it: the installed default stub, the same
  # image as the build's own mksfx makes.
  "$prefix/bin/mksfx" -q -o "$work/installed.exe" "$work/payload" || fail "$name: the installed mksfx failed"
  "$build/bin/mksfx" -q -o "$work/built.exe" "$work/payload" || fail "$name: the built mksfx failed"
  cmp -s "$work/installed.exe" "$work/built.exe" || fail "$name: the installed mksfx made another image"
  [ "$(machine "$work/installed.exe")" = 14c ] || fail "$name: the default stub is not the i386 one"
  "$prefix/bin/mksfx" --verify "$work/installed.exe" >"$work/verify.txt" ||
    { cat "$work/verify.txt" >&2; fail "$name: --verify of the image"; }
  unzip -tq "$work/installed.exe" >/dev/null 2>&1 || fail "$name: unzip -t of the image"

  # Found through PATH and through a link elsewhere: from its own location.
  mkdir -p "$work/elsewhere"
  ln -s "$prefix/bin/mksfx" "$work/elsewhere/mksfx"
  (cd "$work" && PATH="$prefix/bin:$PATH" mksfx -q -o by-path.exe payload) || fail "$name: mksfx through PATH"
  cmp -s "$work/by-path.exe" "$work/built.exe" || fail "$name: mksfx through PATH made another image"
  "$work/elsewhere/mksfx" -q -o "$work/by-link.exe" "$work/payload" || fail "$name: mksfx through a link"
  cmp -s "$work/by-link.exe" "$work/built.exe" || fail "$name: mksfx through a link made another image"

  # --stub still wins.
  "$prefix/bin/mksfx" -q --stub "$prefix/share/folvex/sfxstub64.exe" -o "$work/64.exe" "$work/payload" ||
    fail "$name: mksfx --stub"
  [ "$(machine "$work/64.exe")" = 8664 ] || fail "$name: --stub did not win over the installed stub"

  # Without the installed stub, the refusal names both places it looked.
  mv "$prefix/share/folvex/sfxstub32.exe" "$work/moved.exe"
  local refusal
  refusal=$("$prefix/bin/mksfx" -q -o "$work/none.exe" "$work/payload" 2>&1) && fail "$name: built with no stub"
  case $refusal in
    *"no stub given and none found"*share/folvex/sfxstub32.exe*) ;;
    *) fail "$name: the refusal without a stub: $refusal" ;;
  esac
  mv "$work/moved.exe" "$prefix/share/folvex/sfxstub32.exe"
}

case $kind in
  prefix)
    cmake_install "$scratch/usr"
    check_tree "$scratch/usr" prefix
    ;;
  deb)
    command -v dpkg-deb >/dev/null && command -v dpkg >/dev/null || skip "dpkg is not installed"
    command -v cpack >/dev/null || skip "cpack is not installed"
    (cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
      { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB"; exit 1; }
    debs=("$scratch"/package/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { fail "cpack made no single .deb"; exit 1; }
    dpkg-deb --field "${debs[0]}" Package Version >"$scratch/fields.txt"
    grep -qx 'Package: folvex' "$scratch/fields.txt" || fail "the package is not named folvex"
    dpkg-deb --field "${debs[0]}" Depends | grep -q zlib1g || fail "the package does not depend on zlib"
    dpkg -x "${debs[0]}" "$scratch/root"
    # The same files as cmake --install gives.
    cmake_install "$scratch/compare/usr"
    diff <(files_under "$scratch/compare/usr") <(files_under "$scratch/root/usr") >&2 ||
      fail "the package holds other files than cmake --install"
    check_tree "$scratch/root/usr" deb
    ;;
  man)
    command -v man >/dev/null || skip "man (man-db) is not installed"
    command -v groff >/dev/null || skip "groff is not installed"
    cmake_install "$scratch/usr"
    page=$scratch/usr/share/man/man1/mksfx.1
    MANPAGER=cat MANWIDTH=200 LC_ALL=C.UTF-8 man --nh --nj -l "$page" >"$scratch/page.txt" 2>"$scratch/man.err" ||
      fail "man -l failed: $(cat "$scratch/man.err")"
    [ -s "$scratch/man.err" ] && fail "man -l warned: $(cat "$scratch/man.err")"
    groff -man -Tutf8 -ww -z "$page" 2>"$scratch/groff.err" || fail "groff failed on the page"
    [ -s "$scratch/groff.err" ] && fail "groff warned: $(cat "$scratch/groff.err")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS "RECIPE FILES" "VERSION INFORMATION"; do
      grep -q "^$section\$" "$scratch/page.txt" || fail "the page has no section $section"
    done
    # Every option of --help is on the page, and the page holds its text.
    "$build/bin/mksfx" --help >"$scratch/help.txt"
    for option in $(grep -o -- '--[a-z][a-z-]*' "$scratch/help.txt" | sort -u); do
      grep -q -- "$option" "$scratch/page.txt" || fail "the page lacks $option"
    done
    grep -q 'version-info = FileVersion=1.2.3' "$scratch/page.txt" || fail "the page lacks the recipe example"
    grep -q '^mksfx 1' <(tail -n 1 "$scratch/page.txt" | tr -s ' ') || fail "the page's footer names no version"
    ;;
  *)
    echo "$usage" >&2
    exit 2
    ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "install_test $kind: ok"
