#!/usr/bin/env bash
# Benchmarks: builds the Windows programs and runs the bench programs of
# tests/bench/ under Wine on a private Xvfb display. They print figures and
# judge nothing; nothing here is part of the test run.
#   scripts/bench.sh          every benchmark
#   scripts/bench.sh pan open only the named ones (pan, open, load, encode, resize)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELISK_BUILD:-$root/build}
VELISK_SKIP_NATIVE=1 "$root/scripts/build.sh" >/dev/null
# The test prefix: benchmarks, like tests, leave the user's prefix alone.
export WINEPREFIX="$build/win/test-wineprefix" WINEDEBUG=-all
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

# Opening: the viewer's own load time (start of loading to the end of the
# first complete paint) and the time from process start to the first paint
# of 24-megapixel JPEG, PNG and WebP files against the bare decode of each;
# then both figures for each step to the next image of a folder of
# 24-megapixel JPEGs; in display resample modes 0 and 2. The test files are
# made once in build/win/bench-files.
if want open; then
  echo "== open"
  mkdir -p "$build/win/bench-files"
  wine "$build/win/bin/bench_viewer.exe" "$(wine winepath -w "$build/win/bin/Velisk.exe" 2>/dev/null)" \
    "$(wine winepath -w "$build/win/bench-files" 2>/dev/null)"
fi

# Loading: each decoder front end against the bare library call on the same
# 24-megapixel file (JPEG against a bare WIC decode), and the peak memory of
# a load against the final 32-bit bitmap. The files are made once in
# build/bench: ImageMagick, cwebp and, for AVIF, our own libavif.
if want load; then
  echo "== load"
  for tool in cwebp convert; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install -y webp imagemagick)"; exit 1; }
  done
  im=$(command -v convert-im6.q16 || command -v convert)
  out="$build/bench"
  mkdir -p "$out"
  winpath() { echo "Z:${1//\//\\}"; }
  if [ ! -f "$out/photo-8.png" ]; then
    echo "bench: making 24-megapixel files in $out (once)"
    # 6000 x 4000: a smooth fractal with fine detail, like a photograph.
    "$im" -size 6000x4000 -seed 7 plasma:fractal -depth 8 -define png:exclude-chunks=date,time PNG24:"$out/photo-8.png"
  fi
  [ -f "$out/photo-16.png" ] ||
    "$im" "$out/photo-8.png" -depth 16 -define png:exclude-chunks=date,time PNG48:"$out/photo-16.png"
  [ -f "$out/photo.jpg" ] || "$im" "$out/photo-8.png" -quality 90 "$out/photo.jpg"
  [ -f "$out/photo.webp" ] || cwebp -quiet -mt -q 80 "$out/photo-8.png" -o "$out/photo.webp"
  [ -f "$out/photo.avif" ] || wine "$build/win/bin/bench_load.exe" --encode-avif "$(winpath "$out/photo-8.png")" \
    "$(winpath "$out/photo.avif")"
  wine "$build/win/bin/bench_load.exe" --run "$(winpath "$out")"
fi

# Encoding: the AVIF front end (levels 2 and 6, lossy and lossless, on up to
# 8 threads) and the WebP front end (lossy and lossless at level 4, one
# thread) against the bare library calls on the same 24-megapixel bitmap,
# best of two runs each (about four minutes).
if want encode; then
  echo "== encode"
  command -v convert >/dev/null || { echo "bench: convert is missing (apt-get install -y imagemagick)"; exit 1; }
  im=$(command -v convert-im6.q16 || command -v convert)
  out="$build/bench"
  mkdir -p "$out"
  if [ ! -f "$out/photo-8.png" ]; then
    echo "bench: making a 24-megapixel file in $out (once)"
    "$im" -size 6000x4000 -seed 7 plasma:fractal -depth 8 -define png:exclude-chunks=date,time PNG24:"$out/photo-8.png"
  fi
  wine "$build/win/bin/bench_encode.exe" "Z:${out//\//\\}\\photo-8.png" --reps 2
fi

# Resizing: image_resample_view against stb_image_resize2 in the same
# program, 24 megapixels with varied alpha to 1920 x 1280 on one thread
# (Lanczos-3, Mitchell; gamma space and linear light), best of three. The
# same program is then built natively with the product's release flags, and
# the Wine run's Lanczos-3 time is set against the native one.
if want resize; then
  echo "== resize"
  wine "$build/win/bin/bench_resize.exe" 3 | tee "$build/win/bench-resize.txt"
  prefix=$("$root/scripts/setup.sh" | tail -n 1)
  native="$build/bench-native"
  mkdir -p "$native"
  g++ -std=c++20 -O3 -DNDEBUG -I"$root" -I"$prefix/include/stb" -o "$native/bench_resize" \
    "$root/tests/bench/bench_resize.cpp" "$root/tests/image/stb_reference.cpp" "$root/image/image_resample.cpp" \
    "$root/image/image_alloc.cpp" "$root/image/image_limits.cpp" "$root/image/image_nearest.cpp" \
    "$root/image/pixel_view.cpp" "$root/core/cancel_flag.cpp" 2>/dev/null
  echo "-- the same natively (g++ -O3)"
  "$native/bench_resize" 3 | tee "$native/bench-resize.txt"
  wine_ms=$(sed -n 's/^time_lanczos_ms=//p' "$build/win/bench-resize.txt" | tr -d '\r')
  native_ms=$(sed -n 's/^time_lanczos_ms=//p' "$native/bench-resize.txt")
  awk -v w="$wine_ms" -v n="$native_ms" 'BEGIN { printf "Lanczos-3 under Wine against native: %.2f\n", w / n }'
fi
