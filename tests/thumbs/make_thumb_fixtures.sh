#!/usr/bin/env bash
# Makes the EXIF preview dialog's fixtures with ImageMagick and exiftool:
# JPEGs with a preview in either byte order, with EXIF but no preview and
# without EXIF, and the replacement previews (smaller, larger, a PNG, a
# large flat picture in few bytes).
#   make_thumb_fixtures.sh OUTPUT_DIR [COPIES_DIR]
# COPIES_DIR, where the dialog's test leaves its copies, is emptied.
set -euo pipefail
out=$1
if [ -n "${2:-}" ]; then rm -rf "$2"; mkdir -p "$2"; fi
mkdir -p "$out"
cd "$out"
rm -f ./*.jpg ./*.png
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert

"$convert" -size 64x48 gradient:red-blue base.jpg
"$convert" -size 16x12 xc:green -strip thumb.jpg
"$convert" -size 2x2 xc:red -strip -quality 20 tiny.jpg
"$convert" -size 64x48 gradient:red-blue -strip -quality 95 large.jpg
"$convert" -size 8x8 xc:blue preview.png
"$convert" -size 1000x800 xc:gray -strip -quality 50 flat.jpg
tags=(-Make=Velisk -GPSLatitude=48.5 -GPSLatitudeRef=N -ExposureTime=1/250 "-ThumbnailImage<=thumb.jpg")
exiftool -q -o mm.jpg -ExifByteOrder=Big-endian "${tags[@]}" base.jpg
exiftool -q -o ii.jpg -ExifByteOrder=Little-endian "${tags[@]}" base.jpg
exiftool -q -o plain.jpg -Make=Velisk -Orientation#=6 base.jpg
