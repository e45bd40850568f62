#!/usr/bin/env bash
# Sets up everything, builds, and runs all tests: the native sanitizer lane,
# then the Windows test programs under Wine on a private Xvfb display.
# The last line sums both: "tests: N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELISK_BUILD:-$root/build}
"$root/scripts/build.sh" || { echo "tests: 0 passed, 1 failed (build failed)"; exit 1; }

passed=0; failed=0
tally() { # ctest output file
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n 1)
  if [ -z "$line" ]; then failed=$((failed + 1)); return; fi
  local f total
  f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - f)); failed=$((failed + f))
}

log=$(mktemp -d)
if [ -d "$build/native" ]; then
  echo "== native tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
  ctest --test-dir "$build/native" --output-on-failure -j "$(nproc)" 2>&1 | tee "$log/native.txt"
  tally "$log/native.txt"
fi

echo "== Windows tests under Wine"
# Real ffmpeg.exe and ffprobe.exe for the frame-grab tests (built once).
if tools=$("$root/scripts/test-tools.sh" | tail -n 1); then
  export VELISK_TEST_FFMPEG="$tools"
else
  echo "WARNING: the test ffmpeg tools could not be built; their test is skipped"
fi
# The tests keep a prefix of their own: nothing they set (language,
# settings, files) reaches the prefix that scripts/run.sh gives the user.
export WINEPREFIX="$build/win/test-wineprefix" WINEDEBUG=-all
# shellcheck source=/dev/null
. "$root/scripts/xvfb.sh"
velisk_xvfb_start
"$root/scripts/wine-prefix.sh" "$WINEPREFIX"
wineserver -p  # keep the server warm between test programs
# The first Wine program of a session starts explorer.exe (the desktop), which
# inherits that program's output pipe and would keep its CTest run waiting
# until the time-out: let a throw-away program start it.
"$root/scripts/wine.sh" cmd /c echo warm </dev/null >/dev/null 2>&1 || true
ctest --test-dir "$build/win" --output-on-failure -j 4 2>&1 | tee "$log/win.txt"
tally "$log/win.txt"
rm -rf "$log"

echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
