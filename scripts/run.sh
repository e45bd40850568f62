#!/usr/bin/env bash
# Sets up everything, builds, and opens the viewer under Wine on the given
# file (or empty). Without a display it runs on a private Xvfb display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELISK_BUILD:-$root/build}
VELISK_SKIP_NATIVE=1 "$root/scripts/build.sh"

export WINEPREFIX="$build/win/wineprefix" WINEDEBUG=-all
if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=/dev/null
  . "$root/scripts/xvfb.sh"
  velisk_xvfb_start
  echo "No display: running on the virtual display $DISPLAY" >&2
fi
"$root/scripts/wine-prefix.sh" "$WINEPREFIX"

args=()
if [ $# -gt 0 ]; then
  case "$1" in
    -*) args+=("$1"); shift ;;
  esac
fi
for f in "$@"; do
  if [ -e "$f" ]; then args+=("$("$root/scripts/wine.sh" winepath -w "$(realpath "$f")" 2>/dev/null)"); else args+=("$f"); fi
done
"$root/scripts/wine.sh" "$build/win/bin/Velisk.exe" "${args[@]}"
