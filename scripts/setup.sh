#!/usr/bin/env bash
# Installs the tools from Debian's packages (once; later runs only check),
# then builds the third-party libraries (once, into a cache keyed by their
# versions). Prints the dependency prefix as its last line.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(
  cmake ninja-build meson nasm pkg-config make dpkg-dev xz-utils ca-certificates
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 xvfb xauth x11-utils xdotool imagemagick fonts-liberation fonts-wine fonts-wqy-zenhei
  g++ clang libclang-rt-14-dev libgtest-dev zlib1g-dev libdeflate-dev
  libimage-exiftool-perl icc-profiles-free colord-data webp qpdf poppler-utils libtiff-tools ghostscript
  libjpeg-turbo-progs libjpeg62-turbo-dev libgif-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  echo "setup: installing ${missing[*]}" >&2
  $sudo_cmd apt-get update >&2
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

"$here/deps.sh"
