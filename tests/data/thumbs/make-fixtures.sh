#!/usr/bin/env bash
# Makes the thumbnail production fixtures of this folder with real encoders
# from Debian's packages: ImageMagick (imagemagick), cwebp (webp), avifenc
# (libavif-bin), exiftool (libimage-exiftool-perl); Python 3 writes the
# palette picture and the broken files.
#   apt-get install -y imagemagick webp libavif-bin libimage-exiftool-perl python3
# The upright picture of every "wide" file is 4000 x 1000 (4:1) in four
# quarters: top-left red, top-right lime, bottom-left blue, bottom-right
# yellow. The EXIF thumbnails have magenta for yellow, so a test can tell
# them from a decode of the photo.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
im=$(command -v convert-im6.q16 || command -v convert)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3
[ -x "$py" ] || py=python3
png_opts="-strip -define png:exclude-chunks=date,time"

quarters() { # width height bottom-right-colour out
  local w=$1 h=$2 hw=$(($1 / 2)) hh=$(($2 / 2))
  "$im" -size "${w}x${h}" xc:red -fill lime -draw "rectangle $hw,0 $((w - 1)),$((hh - 1))" \
    -fill blue -draw "rectangle 0,$hh $((hw - 1)),$((h - 1))" \
    -fill "$3" -draw "rectangle $hw,$hh $((w - 1)),$((h - 1))" $png_opts "$4"
}
quarters 4000 1000 yellow "$work/wide.png"
quarters 160 40 magenta "$work/thumb.png"

"$im" "$work/wide.png" $png_opts PNG24:wide.png
"$im" "$work/wide.png" -compress zip wide.tif
"$im" "$work/wide.png" wide.gif
cwebp -quiet -lossless "$work/wide.png" -o wide.webp
avifenc -s 10 --min 0 --max 20 "$work/wide.png" wide.avif >/dev/null
# A 256 x 64 icon (the directory stores the width 256 as 0).
"$im" "$work/wide.png" -resize 256x64! -alpha on "$work/icon.png"
"$im" "$work/icon.png" icon.ico

# 1 x 5000: the top half red, the bottom half blue.
"$im" -size 1x5000 xc:red -fill blue -draw "rectangle 0,2500 0,4999" $png_opts PNG24:tall.png
"$im" tall.png -compress zip tall.tif

# The photo as a camera stores it: turned for orientation 6 (1000 x 4000),
# with an EXIF thumbnail turned the same way and no orientation of its own.
"$im" "$work/wide.png" -rotate -90 -quality 70 "$work/stored.jpg"
"$im" "$work/thumb.png" -rotate -90 -quality 90 "$work/thumb-stored.jpg"
cp "$work/stored.jpg" wide-orient6.jpg
exiftool -q -overwrite_original -Orientation#=6 "-ThumbnailImage<=$work/thumb-stored.jpg" wide-orient6.jpg
# The same photo, but its thumbnail stored upright with IFD1's orientation
# 1: the thumbnail's own tag decides over the photo's.
"$im" "$work/wide.png" -resize 400x100! -rotate -90 -quality 70 thumb-ifd1.jpg
"$im" "$work/thumb.png" -quality 90 "$work/thumb-upright.jpg"
exiftool -q -overwrite_original -Orientation#=6 "-ThumbnailImage<=$work/thumb-upright.jpg" thumb-ifd1.jpg
exiftool -q -overwrite_original -IFD1:Orientation#=1 thumb-ifd1.jpg

# 196 x 196 in 14 x 14 blocks of 196 colours that differ in their top five
# bits: fitted at its own size, each keeps one palette entry of its own.
"$py" - "$work/palette.ppm" <<'PY'
import sys
cols = []
for i in range(196):
    cols.append(((i * 37) % 32 * 8 + 4, (i * 11) % 32 * 8 + 2, i % 28 * 9))
rows = bytearray()
for y in range(196):
    for x in range(196):
        rows += bytes(cols[(y // 14) * 14 + x // 14])
open(sys.argv[1], 'wb').write(b'P6\n196 196\n255\n' + rows)
PY
"$im" "$work/palette.ppm" $png_opts PNG24:palette.png

# Broken: text under a JPEG name; a 2 KB JPEG whose frame header announces
# 60000 x 60000 (GDI+ must never see it); and one whose EXIF thumbnail's
# frame header does (the photo itself is sound).
"$py" - <<'PY'
open('broken.jpg', 'wb').write(b'This is not a picture.\n' * 4)
j = bytes(open('thumb-ifd1.jpg', 'rb').read())
app1 = j.find(b'\xff\xe1')
assert app1 > 0
app1_end = app1 + 2 + int.from_bytes(j[app1 + 2:app1 + 4], 'big')
def patched(sof):
    assert j[sof:sof + 2] == b'\xff\xc0'
    b = bytearray(j)
    b[sof + 5:sof + 9] = (60000).to_bytes(2, 'big') * 2
    return bytes(b)
open('huge-header.jpg', 'wb').write(patched(j.find(b'\xff\xc0', app1_end)))
inner = j.find(b'\xff\xc0', app1)
assert inner < app1_end
open('huge-thumb.jpg', 'wb').write(patched(inner))
PY
ls -l "$here" | awk 'NR > 1 { print $5, $9 }'
