#!/usr/bin/env bash
# Makes the effects' reference results with ImageMagick, an independent
# implementation of the same neighbourhood arithmetic: a 64 x 48 plasma as
# raw BGRA, and ImageMagick's correlation of it with the 3 x 3 kernels of
# Blur (50), Sharpen (20), Relief and Rock (3), and its three separable box
# passes of widths 3, 3 and 5 with edge pixels repeated (our box blur at
# radius 2). ImageMagick rounds where the effects truncate, so the results
# agree within a level or two, not exactly. The results are raw BGR: with
# the plasma's alpha channel on, ImageMagick weighs and biases alpha too.
#   make_effect_fixtures.sh OUTPUT_DIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
rm -f ./*.bgra ./*.bgr
# ImageMagick itself, not a wrapper that may stand in front of it.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
"$convert" -size 64x48 -seed 3 plasma:fractal -alpha set -depth 8 BGRA:input.bgra
raw=(-size 64x48 -depth 8 BGRA:input.bgra -alpha off)
n=0.0625
"$convert" "${raw[@]}" -morphology Correlate "3x3: $n,$n,$n $n,0.5,$n $n,$n,$n" -depth 8 BGR:blur50.bgr
s=-0.025
"$convert" "${raw[@]}" -morphology Correlate "3x3: $s,$s,$s $s,1.2,$s $s,$s,$s" -depth 8 BGR:sharpen20.bgr
# The bias of 128 levels as a fraction of the quantum range.
"$convert" "${raw[@]}" -define convolve:bias=50.19608% -morphology Correlate '3x3: -1,0,0 0,0,0 0,0,1' \
  -depth 8 BGR:relief.bgr
"$convert" "${raw[@]}" -morphology Correlate '3x3: -1.5,0,0 0,4,0 0,0,-1.5' -depth 8 BGR:rock3.bgr
box=()
for width in 3 3 5; do
  box+=(-morphology Convolve "Rectangle:${width}x1" -morphology Convolve "Rectangle:1x${width}")
done
"$convert" "${raw[@]}" -virtual-pixel edge -define convolve:scale=! "${box[@]}" -depth 8 BGR:box2.bgr
