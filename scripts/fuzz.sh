#!/usr/bin/env bash
# Builds the libFuzzer targets of our parsers and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS_EACH] [TARGET...]     (default 60 s, all targets)
# Seeds: tests/fuzz/corpus/<name>/ and tests/data/. Findings land in
# build/fuzz/findings/<name>/ and make the script fail: crashes, sanitizer
# reports, inputs that take more than 5 seconds or more than 2 GiB.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELISK_BUILD:-$root/build}/fuzz
seconds=${1:-60}; shift || true
# The prefix holds LodePNG's source, which the PNG encoders compile.
prefix=$("$root/scripts/setup.sh" | tail -n 1)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELISK_FUZZ=ON \
  -DVELISK_DEPS_PREFIX="$prefix" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(cd "$build/bin" && ls fuzz_* 2>/dev/null | sed 's/^fuzz_//')
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 0; }
status=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"; findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "$root/tests/fuzz/corpus/$t" ] && seeds+=("$root/tests/fuzz/corpus/$t")
  # A target may ask for more options (a per-input time limit, a malloc
  # limit) in tests/fuzz/<name>.flags.
  flags=()
  [ -f "$root/tests/fuzz/$t.flags" ] && read -ra flags <"$root/tests/fuzz/$t.flags"
  echo "== fuzz_$t for ${seconds}s"
  # A target's own flags come last, so they win over the defaults.
  if ! ASAN_OPTIONS=detect_leaks=1 "$build/bin/fuzz_$t" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 "${flags[@]}" \
        -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$build/$t.log" 2>&1; then
    echo "fuzz_$t FOUND A PROBLEM: see $build/$t.log and $findings"; status=1
  else
    tail -n 1 "$build/$t.log"
  fi
done
exit $status
