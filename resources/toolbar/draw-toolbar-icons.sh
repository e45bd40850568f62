#!/usr/bin/env bash
# Draws the 24 tool-bar icons (resources 4100..4123) with ImageMagick at
# 96 x 96 and keeps 24, 30, 36 and 48 pixel sizes in each .ico, so the
# viewer finds a sharp picture at 100, 125, 150 and 200 % screen scaling.
# The .ico files are kept in the repository; run again after a change.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

ink='#2B3A55'      # outlines
paper='#FFFFFF'
blue='#3C7DD9'
green='#3E9B5A'
red='#D64541'
amber='#F2B33D'
grey='#8A94A6'

draw() { # index, draw arguments on a 96x96 transparent canvas
  local n=$1; shift
  convert -size 96x96 xc:none -strokewidth 6 -stroke "$ink" -fill none "$@" "$tmp/$n.png"
  for s in 24 30 36 48; do
    convert "$tmp/$n.png" -filter Lanczos -resize ${s}x${s} "$tmp/$n-$s.png"
  done
  convert "$tmp/$n-24.png" "$tmp/$n-30.png" "$tmp/$n-36.png" "$tmp/$n-48.png" "$(printf 'tb%02d.ico' "$n")"
}

arrow_left='polygon 14,48 44,20 44,36 82,36 82,60 44,60 44,76'
arrow_right='polygon 82,48 52,20 52,36 14,36 14,60 52,60 52,76'

# 0 open: a folder
draw 0 -fill "$amber" -draw 'polygon 8,24 36,24 44,32 88,32 88,80 8,80' \
       -fill '#F8CF6A' -draw 'polygon 8,80 20,44 94,44 84,80'
# 1 save as: a disk
draw 1 -fill "$blue" -draw 'roundrectangle 12,12 84,84 6,6' \
       -fill "$paper" -draw 'rectangle 26,12 70,38' -fill "$ink" -stroke none -draw 'rectangle 56,17 64,33' \
       -fill '#DDE6F5' -stroke "$ink" -draw 'rectangle 24,54 72,84'
# 2 print: a printer with paper
draw 2 -fill "$paper" -draw 'rectangle 26,8 70,40' -fill "$grey" -draw 'roundrectangle 8,36 88,72 6,6' \
       -fill "$paper" -draw 'rectangle 24,58 72,90' -stroke "$grey" -strokewidth 4 -draw 'line 32,70 64,70' -draw 'line 32,80 56,80'
# 3 delete: a red cross
draw 3 -stroke "$red" -strokewidth 16 -draw 'line 20,20 76,76' -draw 'line 76,20 20,76'
# 4 cut: scissors
draw 4 -stroke "$ink" -strokewidth 7 -draw 'line 30,10 62,62' -draw 'line 66,10 34,62' \
       -fill "$red" -draw 'circle 28,74 28,62' -draw 'circle 68,74 68,62'
# 5 copy: two sheets
draw 5 -fill '#DDE6F5' -draw 'rectangle 10,10 56,66' -fill "$paper" -draw 'rectangle 38,30 86,88'
# 6 paste: a clipboard with a sheet
draw 6 -fill "$amber" -draw 'roundrectangle 12,14 70,88 6,6' -fill "$grey" -draw 'rectangle 28,6 54,22' \
       -fill "$paper" -draw 'rectangle 40,40 86,90'
# 7 undo / 8 redo: curved arrows
draw 7 -stroke "$blue" -strokewidth 12 -draw 'path "M 30,40 Q 80,30 78,80"' \
       -stroke none -fill "$blue" -draw 'polygon 6,40 38,16 38,64'
draw 8 -stroke "$blue" -strokewidth 12 -draw 'path "M 66,40 Q 16,30 18,80"' \
       -stroke none -fill "$blue" -draw 'polygon 90,40 58,16 58,64'
# 9 image information: i in a circle
draw 9 -fill "$blue" -draw 'circle 48,48 48,8' -stroke none -fill "$paper" \
       -draw 'circle 48,28 48,21' -draw 'rectangle 41,40 55,76'
# 10 zoom in / 11 zoom out: magnifiers
draw 10 -strokewidth 14 -draw 'line 60,60 86,86' -strokewidth 6 -fill "$paper" -draw 'circle 40,40 40,10' \
        -stroke "$green" -strokewidth 8 -draw 'line 26,40 54,40' -draw 'line 40,26 40,54'
draw 11 -strokewidth 14 -draw 'line 60,60 86,86' -strokewidth 6 -fill "$paper" -draw 'circle 40,40 40,10' \
        -stroke "$red" -strokewidth 8 -draw 'line 26,40 54,40'
# 12 previous image / 13 next image: arrows
draw 12 -fill "$green" -draw "$arrow_left"
draw 13 -fill "$green" -draw "$arrow_right"
# 14 fit: a frame with arrows into the corners
draw 14 -fill '#DDE6F5' -draw 'rectangle 10,18 86,78' -stroke none -fill "$blue" \
        -draw 'polygon 16,24 38,24 16,46' -draw 'polygon 80,24 58,24 80,46' \
        -draw 'polygon 16,72 38,72 16,50' -draw 'polygon 80,72 58,72 80,50'
# 15 100 %: "1:1" from bars and dots
draw 15 -fill '#DDE6F5' -draw 'rectangle 6,14 90,82' -stroke none -fill "$ink" \
        -draw 'rectangle 20,28 30,70' -draw 'polygon 14,36 20,28 20,40' -draw 'circle 48,40 48,35' -draw 'circle 48,60 48,55' \
        -draw 'rectangle 66,28 76,70' -draw 'polygon 60,36 66,28 66,40'
# 16 settings: a gear
draw 16 -fill "$grey" -stroke "$ink" \
        -draw 'polygon 42,6 54,6 56,18 66,22 76,14 84,22 76,32 80,42 92,44 92,54 80,56 76,66 84,76 76,84 66,76 56,80 54,92 42,92 40,80 30,76 20,84 12,76 20,66 16,56 4,54 4,44 16,42 20,32 12,22 20,14 30,22 40,18' \
        -fill "$paper" -draw 'circle 48,49 48,36'
# 17 Tamsel: two panes, a large and a small version of one picture
draw 17 -fill "$paper" -draw 'rectangle 6,16 50,80' -draw 'rectangle 56,36 90,80' -stroke none \
        -fill "$green" -draw 'polygon 10,76 28,40 46,76' -draw 'polygon 60,76 72,54 86,76'
# 18 slide show: a screen with a play triangle
draw 18 -fill '#DDE6F5' -draw 'rectangle 6,12 90,70' -draw 'line 48,70 48,86' -draw 'line 30,88 66,88' \
        -stroke none -fill "$green" -draw 'polygon 38,24 38,58 64,41'
# 19 thumbnails: a 3 x 3 grid
draw 19 -fill "$blue" -stroke none -draw 'rectangle 8,8 30,30' -draw 'rectangle 37,8 59,30' -draw 'rectangle 66,8 88,30' \
        -draw 'rectangle 8,37 30,59' -draw 'rectangle 37,37 59,59' -draw 'rectangle 66,37 88,59' \
        -draw 'rectangle 8,66 30,88' -draw 'rectangle 37,66 59,88' -draw 'rectangle 66,66 88,88'
# 20 previous page / 21 next page: a sheet with an arrow
draw 20 -fill "$paper" -draw 'polygon 30,6 72,6 88,22 88,90 30,90' -stroke none -fill "$blue" \
        -draw 'polygon 6,56 32,34 32,48 62,48 62,64 32,64 32,78'
draw 21 -fill "$paper" -draw 'polygon 8,6 50,6 66,22 66,90 8,90' -stroke none -fill "$blue" \
        -draw 'polygon 90,56 64,34 64,48 34,48 34,64 64,64 64,78'
# 22 about: a question mark in a circle
draw 22 -fill "$amber" -draw 'circle 48,48 48,8' -stroke "$ink" -strokewidth 10 \
        -draw 'path "M 34,36 Q 34,22 48,22 Q 62,22 62,36 Q 62,46 48,52 L 48,60"' \
        -stroke none -fill "$ink" -draw 'circle 48,74 48,68'
# 23 open in GIMP: a paint brush
draw 23 -strokewidth 5 -fill '#A0703C' -draw 'polygon 76,8 88,20 50,58 38,46' \
        -fill "$grey" -draw 'polygon 38,46 50,58 44,64 32,52' \
        -fill "$red" -draw 'path "M 32,52 L 44,64 Q 40,86 10,88 Q 18,78 18,66 Q 20,54 32,52 Z"'
