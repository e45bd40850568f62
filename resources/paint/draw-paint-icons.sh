#!/usr/bin/env bash
# Draws the drawing panel's 14 icons (resources 2150..2163) with ImageMagick
# at 64 x 64 (the colour swatch at 48 x 64) and keeps 16, 20, 24 and 32 pixel
# sizes in each .ico for 100 to 200 % screen scaling. The .ico files are kept
# in the repository; run again after a change.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

ink='#2B3A55'
blue='#3C7DD9'
red='#D64541'
amber='#F2B33D'
green='#3E9B5A'
pink='#F3A6B8'

draw() { # resource id, canvas width, draw arguments on a width x 64 transparent canvas
  local id=$1 w=$2; shift 2
  convert -size ${w}x64 xc:none -strokewidth 5 -stroke "$ink" -fill none "$@" "$tmp/$id.png"
  local files=()
  for s in 16 20 24 32; do
    local sw=$(( w * s / 64 ))
    convert "$tmp/$id.png" -filter Lanczos -resize ${sw}x${s}\! "$tmp/$id-$s.png"
    files+=("$tmp/$id-$s.png")
  done
  convert "${files[@]}" "paint$id.ico"
}

draw 2150 64 -fill "$amber" -draw 'polygon 14,50 44,10 54,20 24,58 10,60' -fill "$ink" -draw 'polygon 10,60 14,50 20,56'
draw 2151 64 -fill "$pink" -draw 'polygon 8,40 30,16 56,36 34,60 20,60' -fill "$blue" -draw 'polygon 30,16 44,4 60,20 56,36'
draw 2152 64 -strokewidth 7 -draw 'line 8,56 56,8'
draw 2153 64 -strokewidth 7 -draw 'line 8,56 52,12' -fill "$ink" -draw 'polygon 58,6 30,14 50,34'
draw 2154 64 -strokewidth 6 -draw 'rectangle 8,14 56,50'
draw 2155 64 -strokewidth 6 -draw 'ellipse 32,32 25,19 0,360'
draw 2156 64 -fill "$blue" -draw 'polygon 10,30 30,10 52,32 32,52' -fill "$blue" -stroke none -draw 'circle 54,48 58,56'
draw 2157 64 -fill "$green" -draw 'polygon 40,8 56,24 46,30 34,18' -fill none -strokewidth 6 -draw 'line 40,24 10,54'
draw 2158 64 -strokewidth 9 -draw 'line 10,12 54,12' -draw 'line 32,12 32,56'
draw 2159 64 -strokewidth 2 -draw 'line 6,12 58,12' -strokewidth 5 -draw 'line 6,28 58,28' -strokewidth 10 -draw 'line 6,48 58,48'
draw 2160 48 -fill "$red" -strokewidth 4 -draw 'rectangle 4,8 44,56'
draw 2161 64 -strokewidth 7 -draw 'arc 14,16 54,56 180,450' -fill "$ink" -draw 'polygon 4,36 24,36 14,20'
draw 2162 64 -stroke "$red" -strokewidth 9 -draw 'line 14,14 50,50' -draw 'line 50,14 14,50'
draw 2163 64 -stroke "$green" -strokewidth 9 -draw 'polyline 10,34 26,50 56,14'
