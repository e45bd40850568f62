#!/usr/bin/env bash
# Benchmarks: builds the Windows programs and runs the bench programs of
# tests/bench/ under Wine on a private Xvfb display. They print figures and
# judge nothing; nothing here is part of the test run.
#   scripts/bench.sh          every benchmark
#   scripts/bench.sh pan open only the named ones
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELISK_BUILD:-$root/build}
VELISK_SKIP_NATIVE=1 "$root/scripts/build.sh" >/dev/null
export WINEPREFIX="$build/win/wineprefix" WINEDEBUG=-all
# shellcheck source=/dev/null
. "$root/scripts/xvfb.sh"
velisk_xvfb_start
"$root/scripts/wine-prefix.sh" "$WINEPREFIX"
wine() { "$root/scripts/wine.sh" "$@"; }

want() { [ ${#selected[@]} -eq 0 ] || [[ " ${selected[*]} " == *" $1 "* ]]; }
selected=("$@")

# Pan at 100 %: bytes rendered, moved and copied to the window per step,
# strips against a full repaint; and the background rescale's time.
if want pan; then
  echo "== pan"
  wine "$build/win/bin/bench_pan.exe"
fi

# Opening: process start to the first complete paint of 24-megapixel JPEG,
# PNG and WebP files against the bare decode of each; then the time of each
# step to the next image of a folder of 24-megapixel JPEGs. The test files
# are made once in build/win/bench-files.
if want open; then
  echo "== open"
  mkdir -p "$build/win/bench-files"
  wine "$build/win/bin/bench_viewer.exe" "$(wine winepath -w "$build/win/bin/Velisk.exe" 2>/dev/null)" \
    "$(wine winepath -w "$build/win/bench-files" 2>/dev/null)"
fi
