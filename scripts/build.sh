#!/usr/bin/env bash
# Sets up everything and builds both configurations:
#   build/win     Velisk.exe and the Windows test programs (MinGW-w64)
#   build/native  the platform-free code with its tests under ASan/UBSan
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELISK_BUILD:-$root/build}
prefix=$("$root/scripts/setup.sh" | tail -n 1)
jobs=${VELISK_JOBS:-$(nproc)}

# The dependency prefix goes to CMake on every run, not only the first
# configure: after a change to scripts/deps.sh it names a new cache folder.
cmake -S "$root" -B "$build/win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DVELISK_DEPS_PREFIX="$prefix" >/dev/null
cmake --build "$build/win" -j "$jobs"

if [ "${VELISK_SKIP_NATIVE:-0}" != 1 ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVELISK_DEPS_PREFIX="$prefix" >/dev/null
  cmake --build "$build/native" -j "$jobs"
fi
