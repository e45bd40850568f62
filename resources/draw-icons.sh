#!/usr/bin/env bash
# Draws the program's three icons with ImageMagick; the .ico files are kept in
# the repository so a build needs no ImageMagick. Run again after a change.
#   101 viewer: a framed landscape   102 Tamsel: two panes side by side   103 video: a play triangle
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

draw() { # name, draw commands at 256x256
  local name=$1; shift
  convert -size 256x256 xc:none "$@" "$tmp/$name-256.png"
  for s in 16 24 32 48 64 128; do convert "$tmp/$name-256.png" -resize ${s}x${s} "$tmp/$name-$s.png"; done
  convert "$tmp/$name-16.png" "$tmp/$name-24.png" "$tmp/$name-32.png" "$tmp/$name-48.png" \
          "$tmp/$name-64.png" "$tmp/$name-128.png" "$tmp/$name-256.png" "$name.ico"
}

draw viewer \
  -fill '#1E2A44' -stroke '#9DB4D8' -strokewidth 10 -draw 'roundrectangle 14,34 242,222 22,22' \
  -stroke none -fill '#F2C14E' -draw 'circle 178,86 200,86' \
  -fill '#4FA36B' -draw 'polygon 24,212 96,110 150,180 186,140 232,212' \
  -fill '#2E7D4F' -draw 'polygon 110,212 186,140 232,212'

draw tamsel \
  -fill '#484848' -stroke '#D0D0D0' -strokewidth 8 -draw 'roundrectangle 10,40 124,216 14,14' \
  -draw 'roundrectangle 132,40 246,216 14,14' \
  -stroke none -fill '#E07A3F' -draw 'polygon 24,200 64,120 110,200' \
  -fill '#6FB0E0' -draw 'polygon 146,200 186,120 232,200'

draw video \
  -fill '#202020' -stroke '#B8B8B8' -strokewidth 10 -draw 'roundrectangle 14,44 242,212 24,24' \
  -stroke none -fill '#E8E8E8' -draw 'polygon 100,84 100,172 176,128'
