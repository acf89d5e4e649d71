#!/usr/bin/env bash
# Installs whatever the build and the tests need and this machine lacks.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64 fonts-wine fonts-ipafont-gothic xvfb xauth x11-utils openbox imagemagick
  zip unzip p7zip-full libarchive-tools python3
  zlib1g-dev libgtest-dev time
  valgrind strace libdeflate-dev osslsigncode openssl locales
  icoutils man-db groff-base dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
