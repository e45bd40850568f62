#!/usr/bin/env bash
# Benchmarks: builds the Windows programs and runs the bench programs of
# tests/bench/ under Wine on a private Xvfb display. They print figures and
# judge nothing; nothing here is part of the test run.
#   scripts/bench.sh          every benchmark
#   scripts/bench.sh pan open only the named ones (pan, draw, open, load, encode, resize, png, effects, fusion, thumbs, browser, tamsel, batch, codecs, print, catalog)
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

# The shared 24-megapixel test picture (6000 x 4000, a smooth fractal with
# fine detail, like a photograph), made once in $2 with ImageMagick ($1).
make_photo8() {
  if [ ! -f "$2/photo-8.png" ]; then
    echo "bench: making a 24-megapixel file in $2 (once)"
    "$1" -size 6000x4000 -seed 7 plasma:fractal -depth 8 -define png:exclude-chunks=date,time PNG24:"$2/photo-8.png"
  fi
}

# Pan at 100 %: bytes rendered, moved and copied to the window per step,
# strips against a full repaint; and the background rescale's time.
if want pan; then
  echo "== pan"
  wine "$build/win/bin/bench_pan.exe"
fi

# Drawing: one pen-stroke mouse move (stroke step and repaint at fit zoom)
# on 1 and 24 megapixels, and a 24-megapixel flood fill.
if want draw; then
  echo "== draw"
  wine "$build/win/bin/bench_draw.exe"
fi

# The photograph-like 24-megapixel files of the load and open benchmarks,
# made once in build/bench: ImageMagick, cwebp and, for AVIF, our own libavif.
winpath() { echo "Z:${1//\//\\}"; }
make_photo_files() {
  for tool in cwebp convert; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install -y webp imagemagick)"; exit 1; }
  done
  local im out="$build/bench"
  im=$(command -v convert-im6.q16 || command -v convert)
  mkdir -p "$out"
  make_photo8 "$im" "$out"
  [ -f "$out/photo-16.png" ] ||
    "$im" "$out/photo-8.png" -depth 16 -define png:exclude-chunks=date,time PNG48:"$out/photo-16.png"
  [ -f "$out/photo.jpg" ] || "$im" "$out/photo-8.png" -quality 90 "$out/photo.jpg"
  [ -f "$out/photo.webp" ] || cwebp -quiet -mt -q 80 "$out/photo-8.png" -o "$out/photo.webp"
  [ -f "$out/photo.avif" ] || wine "$build/win/bin/bench_load.exe" --encode-avif "$(winpath "$out/photo-8.png")" \
    "$(winpath "$out/photo.avif")"
  return 0
}

# Opening: the viewer's own load time (start of loading to the end of the
# first complete paint; in the smooth mode also until the smoothed frame),
# the time from process start to the first paint, and the bare decode of
# each 24-megapixel JPEG, PNG and WebP file, alternated in 9 rounds (median
# and range); the memory until and while the image is shown; then both
# figures for each step to the next image of a folder of 24-megapixel JPEGs;
# in display resample modes 0 and 2. Photograph-like files come from
# make_photo_files, the synthetic ones are made once in build/win/bench-files.
if want open; then
  echo "== open"
  make_photo_files
  mkdir -p "$build/win/bench-files"
  wine "$build/win/bin/bench_viewer.exe" "$(wine winepath -w "$build/win/bin/Velisk.exe" 2>/dev/null)" \
    "$(winpath "$build/win/bench-files")" "$(winpath "$build/bench")"
fi

# Loading: each decoder front end against the bare library call on the same
# 24-megapixel file (JPEG against a bare WIC decode), and the peak memory of
# a load against the final 32-bit bitmap.
if want load; then
  echo "== load"
  make_photo_files
  wine "$build/win/bin/bench_load.exe" --run "$(winpath "$build/bench")"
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
  make_photo8 "$im" "$out"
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

# PNG: one trial of the writer (LodePNG, zlib level 6) through our zlib
# callback against the same encode through a plain compress2 callback, on
# the 24-megapixel bitmap under Wine; then the optimiser at presets 0..6
# against optipng -o2 on 1-megapixel photo, screenshot, palette, 16-bit and
# alpha files (made once in build/bench), built natively with clang++ -O2,
# and preset 2 again under Wine. optipng is only the yardstick here.
if want png; then
  echo "== png"
  for need in convert:imagemagick optipng:optipng clang++:clang; do
    command -v "${need%%:*}" >/dev/null || {
      echo "bench: ${need%%:*} is missing (apt-get install -y ${need#*:})"; exit 1; }
  done
  im=$(command -v convert-im6.q16 || command -v convert)
  out="$build/bench"
  mkdir -p "$out/png"
  nodate=(-define "png:exclude-chunks=date,time")
  make_photo8 "$im" "$out"
  wine "$build/win/bin/bench_png.exe" --trial "Z:${out//\//\\}\\photo-8.png" --reps 2

  # The optimiser's files, as tests/data/save/make_fixtures.sh makes its
  # small ones; the 16-bit one is a plasma with real 16-bit samples.
  files=(photo screen palette deep16 alpha)
  if [ ! -f "$out/png/alpha.png" ]; then
    echo "bench: making 1-megapixel PNG files in $out/png (once)"
    size=1224x816
    "$im" -seed 7 -size $size plasma:fractal "${nodate[@]}" -depth 8 PNG24:"$out/png/photo.png"
    lines=()
    for i in $(seq 0 24); do lines+=(-draw "text 12,$((90 + i * 26)) 'Folder item $i.jpg'"); done
    for i in $(seq 0 38); do
      lines+=(-draw "text 300,$((100 + i * 17)) 'Line $i: The quick brown fox jumps over the lazy dog, 0123456789 times.'")
    done
    "$im" -size 1280x800 xc:'#f0f0f0' -fill '#3050a0' -draw 'rectangle 0,0 1279,30' \
      -fill '#e4e4e4' -draw 'rectangle 0,31 1279,56' -fill white -draw 'rectangle 280,70 1270,790' \
      -fill '#dde4f0' -draw 'rectangle 0,57 270,799' -fill '#c04040' -draw 'rectangle 1100,740 1250,775' \
      -font Liberation-Sans -pointsize 13 -fill white -draw "text 10,21 'Velisk - folder view'" \
      -fill black -draw "text 10,49 'File   Edit   View   Image   Help'" "${lines[@]}" \
      -strip "${nodate[@]}" PNG24:"$out/png/screen.png"
    "$im" -seed 3 -size $size plasma:fractal -colors 16 -strip "${nodate[@]}" PNG8:"$out/png/palette.png"
    "$im" -seed 5 -size $size plasma:fractal -depth 16 -strip "${nodate[@]}" PNG48:"$out/png/deep16.png"
    "$im" -seed 9 -size $size plasma:fractal \( -size $size gradient:white-black \) -alpha off \
      -compose CopyOpacity -composite -strip "${nodate[@]}" PNG32:"$out/png/alpha.png"
  fi

  # The native program: the optimiser's platform-free sources at -O2 without
  # the sanitizers of the native test lane, which would make the times
  # meaningless.
  prefix=$(sed -n 's/^VELISK_DEPS_PREFIX:PATH=//p' "$build/win/CMakeCache.txt")
  native="$out/native"
  sources=(tests/bench/bench_png.cpp save/png_write.cpp save/png_optimize.cpp save/png_chunk_map.cpp
           save/encode_progress.cpp core/cancel_flag.cpp image/image_alloc.cpp image/image_limits.cpp)
  mkdir -p "$native"
  if [ ! -f "$native/lodepng.o" ] || [ "$prefix/src/lodepng/lodepng.cpp" -nt "$native/lodepng.o" ]; then
    clang++ -std=c++20 -O2 -DNDEBUG -w -c "$prefix/src/lodepng/lodepng.cpp" -o "$native/lodepng.o"
  fi
  stale=0
  for f in "${sources[@]/#/$root/}" "$root"/save/*.h "$root"/core/cancel_flag.h "$root"/image/image_*.h \
    "$native/lodepng.o"; do
    if [ "$f" -nt "$native/bench_png" ]; then stale=1; fi
  done
  if [ ! -x "$native/bench_png" ] || [ $stale = 1 ]; then
    (cd "$root" && clang++ -std=c++20 -O2 -DNDEBUG -Wall -Wextra -I. -isystem "$prefix/src/lodepng" \
      "${sources[@]}" "$native/lodepng.o" -ldeflate -lz -o "$native/bench_png")
  fi

  # optipng -o2 on each file, best of three wall-clock runs.
  reps=3
  native_args=() wine_args=()
  for f in "${files[@]}"; do
    best=
    for _ in $(seq $reps); do
      rm -f "$out/png/optipng.png"
      start=$(date +%s%N)
      optipng -quiet -o2 -out "$out/png/optipng.png" "$out/png/$f.png"
      ms=$(( ($(date +%s%N) - start) / 1000000 ))
      if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    bytes=$(stat -c %s "$out/png/optipng.png")
    [ "$best" -gt 0 ] || best=1
    native_args+=(--file "$out/png/$f.png" "$bytes" "$best")
    wine_args+=(--file "Z:${out//\//\\}\\png\\$f.png" "$bytes" "$best")
  done
  rm -f "$out/png/optipng.png"
  "$native/bench_png" --optimize --presets 0123456 --reps $reps --label "native, clang++ -O2" "${native_args[@]}"
  wine "$build/win/bin/bench_png.exe" --optimize --presets 2 --reps $reps --label "Wine, MinGW -O2" \
    "${wine_args[@]}"
fi

# Effects: every kernel of the effects dialog on a 24-megapixel image under
# Wine, one thread, best of two; then ImageMagick's 3 x 3 correlations for
# Blur (5), Sharpen (20), Relief and Rock (3) and three separable box passes
# (widths 3, 3, 5: our box blur at radius 2) on the same pixels with one
# thread, each time less ImageMagick's bare read of the raw file. ImageMagick
# is only the yardstick here.
if want effects; then
  echo "== effects"
  command -v convert >/dev/null || { echo "bench: convert is missing (apt-get install -y imagemagick)"; exit 1; }
  im=$(command -v convert-im6.q16 || command -v convert)
  out="$build/bench"
  mkdir -p "$out"
  make_photo8 "$im" "$out"
  [ -f "$out/photo.bgra" ] || "$im" "$out/photo-8.png" -alpha set -depth 8 BGRA:"$out/photo.bgra"
  wine "$build/win/bin/bench_effects.exe" "Z:${out//\//\\}\\photo.bgra" 6000 4000 --reps 2 | tee "$build/win/bench-effects.txt"
  raw=(-size 6000x4000 -depth 8 "BGRA:$out/photo.bgra")
  best_ms() {
    local best= ms start
    for _ in 1 2 3; do
      start=$(date +%s%N)
      "$im" -limit thread 1 "${raw[@]}" "$@" null: 2>/dev/null
      ms=$(( ($(date +%s%N) - start) / 1000000 ))
      if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
  }
  base=$(best_ms)
  n=0.00625
  declare -A ops=(
    [blur]="-morphology Correlate 3x3:$n,$n,$n,$n,0.95,$n,$n,$n,$n"
    [sharpen]="-morphology Correlate 3x3:-0.025,-0.025,-0.025,-0.025,1.2,-0.025,-0.025,-0.025,-0.025"
    [relief]="-define convolve:bias=50% -morphology Correlate 3x3:-1,0,0,0,0,0,0,0,1"
    [rock]="-morphology Correlate 3x3:-1.5,0,0,0,4,0,0,0,-1.5"
    [box2]="-virtual-pixel edge -define convolve:scale=! -morphology Convolve Rectangle:3x1 -morphology Convolve Rectangle:1x3 -morphology Convolve Rectangle:3x1 -morphology Convolve Rectangle:1x3 -morphology Convolve Rectangle:5x1 -morphology Convolve Rectangle:1x5"
  )
  echo "ImageMagick ($("$im" -version | head -n 1 | cut -d' ' -f2,3)), one thread, bare read of the raw file: $base ms"
  line=$(tr -d '\r' < "$build/win/bench-effects.txt" | sed -n 's/^compare //p')
  for name in blur sharpen relief rock box2; do
    # shellcheck disable=SC2086
    total=$(best_ms ${ops[$name]})
    im_ms=$(( total - base ))
    ours=$(echo "$line" | tr ' ' '\n' | sed -n "s/^$name=//p")
    awk -v n="$name" -v o="$ours" -v i="$im_ms" \
      'BEGIN { printf "%-8s ours %8.1f ms, ImageMagick %6d ms: %.2fx\n", n, o, i, (i > 0 ? o / i : 0) }'
  done
fi


# Thumbnails: 100 cached thumbnails produced (goal 100 ms) per colour mode;
# the same through the pool from publishing to the last bitmap, beside the
# floor of the drain (32 items per 30 ms tick); cold 24-megapixel JPEGs
# against bare WIC decodes of the same files, EXIF thumbnail mode off and
# on; and the pool with 1, 2, 4 and 8 workers. The files (each JPEG with an
# EXIF thumbnail, as cameras write them) are made once in build/bench/thumbs.
if want thumbs; then
  echo "== thumbs"
  for tool in convert exiftool; do
    command -v "$tool" >/dev/null || {
      echo "bench: $tool is missing (apt-get install -y imagemagick libimage-exiftool-perl)"; exit 1; }
  done
  im=$(command -v convert-im6.q16 || command -v convert)
  out="$build/bench"
  mkdir -p "$out/thumbs"
  make_photo8 "$im" "$out"
  if [ ! -f "$out/thumbs/small.jpg" ]; then
    echo "bench: making 24-megapixel JPEGs with EXIF thumbnails in $out/thumbs (once)"
    for i in 1 2 3 4 5 6; do
      "$im" "$out/photo-8.png" -roll +$((i * 700))+$((i * 450)) -quality 90 "$out/thumbs/photo-$i.jpg"
      "$im" "$out/thumbs/photo-$i.jpg" -thumbnail 160x120 -quality 85 "$out/thumbs/thumb-$i.jpg"
      exiftool -q -overwrite_original "-ThumbnailImage<=$out/thumbs/thumb-$i.jpg" "$out/thumbs/photo-$i.jpg"
      rm -f "$out/thumbs/thumb-$i.jpg"
    done
    "$im" "$out/photo-8.png" -resize 1600x1200 -quality 90 "$out/thumbs/small.jpg"
  fi
  rm -rf "$out/thumbs/warm"
  wine "$build/win/bin/bench_thumbs.exe" "Z:${out//\//\\}\\thumbs"
  rm -rf "$out/thumbs/warm"
fi

# The thumbnail browser on a folder of 10,000 hard links to the thumbs
# section's 24-megapixel JPEGs (made once in build/bench/browser): per colour
# mode, cold and warm, the time to the first painted page beside a bare
# listing, until that page's and the first 100 items' thumbnails show (from
# opening and from the items' hand-over to the pool) beside the drain's
# floor, the paint per scroll step and the longest wait of a
# message posted to the browser while thumbnails arrive and once all are in
# (that run takes the JPEGs' EXIF thumbnails: producing 10,000 from the full
# pictures would take most of an hour);
# the cache reads of the first 100 items against a bare loop reading and
# inflating the same entries (median and range of 9 alternated rounds); the
# warm first 100 against the cold first page; and the image list's cost per
# thumbnail in normal mode. The cold run waits for its first 100 however
# long they take, so that the warm run finds them cached (it prints how
# many it finds). VELISK_BENCH_BROWSER_QUICK=1 leaves out the image-list
# adds and the run with all thumbnails in.
if want browser; then
  echo "== browser"
  out="$build/bench"
  if [ ! -f "$out/thumbs/photo-1.jpg" ]; then
    echo "bench: run 'scripts/bench.sh thumbs' once first (it makes the JPEGs)"; exit 1
  fi
  mkdir -p "$out/browser"
  wine "$build/win/bin/bench_browser.exe" "Z:${out//\//\\}\\thumbs" "Z:${out//\//\\}\\browser" 10000
fi

# Exposure fusion (scripts/bench.sh fusion): the arithmetic per shot and
# pass for 2 and 8 shots of 24 megapixels with the peak working set beside
# the memory estimate plus one shot, under Wine and natively (g++ -O3);
# under Wine also the whole worker, decoding included, on 2 and 8 copies of
# a 24-megapixel PNG beside a bare decode of it.
if want fusion; then
  echo "== fusion"
  im=$(command -v convert-im6.q16 || command -v convert)
  out="$build/bench"
  mkdir -p "$out"
  make_photo8 "$im" "$out"
  wine "$build/win/bin/bench_fusion.exe" "Z:${out//\//\\}\\photo-8.png"
  native="$build/bench-native"
  mkdir -p "$native"
  g++ -std=c++20 -O3 -DNDEBUG -I"$root" -o "$native/bench_fusion" "$root/tests/bench/bench_fusion.cpp" \
    "$root/edit/effect_fusion_math.cpp" "$root/image/image_alloc.cpp" "$root/image/image_limits.cpp"
  echo "-- the same natively (g++ -O3)"
  "$native/bench_fusion"
fi

# Tamsel: the encode job (thread start to adopted result) against the bare
# library calls (encode and decode back) on the same 24-megapixel bitmap, per
# format at Tamsel's defaults and AVIF at level 6, with the debounce, clone
# and adoption apart; then the longest answer of the main window to a ping
# every 5 ms during an encode and a slider drag. One run (several minutes).
if want tamsel; then
  echo "== tamsel"
  command -v convert >/dev/null || { echo "bench: convert is missing (apt-get install -y imagemagick)"; exit 1; }
  im=$(command -v convert-im6.q16 || command -v convert)
  out="$build/bench"
  mkdir -p "$out"
  make_photo8 "$im" "$out"
  wine "$build/win/bin/bench_tamsel.exe" "Z:${out//\//\\}\\photo-8.png"
fi

# Batch conversion: 200 links to one 12-megapixel JPEG converted to WebP at
# quality 90 by the engine with 1, 2, 4 and 8 workers against a bare loop of
# the same work; speed-up and peak memory. VELISK_BENCH_BATCH_FILES sets the
# count (default 200).
if want batch; then
  echo "== batch"
  im=$(command -v convert-im6.q16 || command -v convert)
  out="$build/bench"
  mkdir -p "$out"
  if [ ! -f "$out/photo-12mp.jpg" ]; then
    "$im" -size 4000x3000 -seed 12 plasma:fractal -quality 92 "$out/photo-12mp.jpg"
  fi
  wine "$build/win/bin/bench_batch.exe" "Z:${out//\//\\}\\photo-12mp.jpg" "${VELISK_BENCH_BATCH_FILES:-200}"
fi

# Codec DLLs: 200 HEIC state queries with a rejected 32 MiB DLL beside 200
# with none (a rejected file is hashed again only when it changes).
if want codecs; then
  echo "== codecs"
  wine "$build/win/bin/bench_codecs.exe"
fi

# PDF export: one 24-megapixel PNG as every page of a PDF through the
# export's work function (temporary file, writer, atomic copy), 10 and then
# 100 pages, each in its own process: time per page against a bare LodePNG
# decode plus zlib level 6 of the same RGB rows (goal at most 1.10), and the
# peak memory of each run beside one decoded page (flat in the page count).
# The page is a plasma at 3000 x 2000 scaled up to 6000 x 4000 by pixel
# doubling: its rows deflate to about a quarter, so 100 pages stay below the
# PDF's 2 GiB limit (a photograph's rows deflate to some 85 %, 100 of them
# could not be written). Needs about 4 GB of disk in build/bench/print while
# it runs.
if want print; then
  echo "== print"
  command -v convert >/dev/null || { echo "bench: convert is missing (apt-get install -y imagemagick)"; exit 1; }
  im=$(command -v convert-im6.q16 || command -v convert)
  out="$build/bench/print"
  mkdir -p "$out"
  if [ ! -f "$out/page.png" ]; then
    echo "bench: making a 24-megapixel file in $out (once)"
    "$im" -size 3000x2000 -seed 7 plasma:fractal -scale 200% -depth 8 -define png:exclude-chunks=date,time \
      PNG24:"$out/page.png"
  fi
  rm -rf "$out/tmp"
  wine "$build/win/bin/bench_print.exe" "Z:${out//\//\\}\\page.png" "Z:${out//\//\\}" 10 |
    tee "$build/win/bench-print-10.txt"
  wine "$build/win/bin/bench_print.exe" "Z:${out//\//\\}\\page.png" "Z:${out//\//\\}" 100 --bare 3 |
    tee "$build/win/bench-print-100.txt"
  p10=$(sed -n 's/.*peak_ws_mib=\([0-9]*\).*/\1/p' "$build/win/bench-print-10.txt" | tr -d '\r')
  p100=$(sed -n 's/.*peak_ws_mib=\([0-9]*\).*/\1/p' "$build/win/bench-print-100.txt" | tr -d '\r')
  awk -v a="$p10" -v b="$p100" 'BEGIN { printf "peak working set, 100 pages against 10: %.2f\n", (a > 0 ? b / a : 0) }'
  leftover=$(find "$out/tmp" -type f | wc -l)
  echo "temporary files left: $leftover"
  rm -rf "$out/tmp"
fi

# The catalog: the keyword scan of 10,000 JPEGs (hard links to four files
# that ImageMagick and exiftool made, with XMP keywords) against a bare loop
# reading the same APP1 segments (goal at most 1.5), the rescan beside a bare
# attribute loop; with 100,000 entries catalog_paths_with_tag and a two-word
# search beside plain loops over the paths, open and save beside a plain read
# and write.
if want catalog; then
  echo "== catalog"
  for tool in convert exiftool; do
    command -v "$tool" >/dev/null || {
      echo "bench: $tool is missing (apt-get install -y imagemagick libimage-exiftool-perl)"; exit 1; }
  done
  out="$build/bench/catalog"
  mkdir -p "$out"
  for i in 1 2 3 4; do
    if [ ! -f "$out/seed-$i.jpg" ]; then
      convert -size 640x480 plasma:fractal -seed "$i" -quality 85 "$out/base-$i.jpg"
      exiftool -q -o "$out/seed-$i.jpg" -XMP-dc:Subject="Urlaub $i" -XMP-dc:Subject=Familie \
        "-XMP-dc:Title=Bild $i" -Make=Velisk -IPTC:Keywords=Iptc "$out/base-$i.jpg"
      rm -f "$out/base-$i.jpg"
    fi
  done
  rm -rf "$out/VeliskData" "$out/links" "$out/Velisk.ini"
  wine "$build/win/bin/bench_catalog.exe" "Z:${out//\//\\}"
  rm -rf "$out/VeliskData" "$out/links" "$out/Velisk.ini"
fi
