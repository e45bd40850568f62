#!/usr/bin/env bash
# Makes the metadata reader's fixtures with Debian's tools (ImageMagick,
# exiftool, cwebp and webpmux, the profiles of icc-profiles-free and colord-data), so the rows
# are checked against what an independent writer wrote.
#   make_fixtures.sh OUTPUT_DIR
# Besides the files it writes the values exiftool reads back where the
# rows show a value exiftool derives (profile texts, PNG time and density).
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
rm -f ./*.jpg ./*.png ./*.tif ./*.txt ./*.webp ./*.bin ./*.xml
# ImageMagick itself, not a wrapper that may stand in front of it.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
v2=/usr/share/color/icc/ITULab.icc          # icc-profiles-free: v2, 430 KB, 7 APP2 segments
v4=/usr/share/color/icc/colord/AdobeRGB1998.icc  # colord-data: v4 with mluc texts

"$convert" -size 64x48 gradient:red-blue base.jpg
"$convert" -size 16x12 xc:green thumb.jpg
exiftool -q -o tagged.jpg -ExifByteOrder=Big-endian -Make=Velisk -Orientation#=6 \
  -GPSLatitude=48.5 -GPSLatitudeRef=N -GPSLongitude=11.26 -GPSLongitudeRef=E \
  "-UserComment=Grüße aus Köln" "-XPTitle=Titel äöü" \
  -IPTC:CodedCharacterSet=UTF8 -IPTC:Keywords=Baum -IPTC:Keywords=Straße \
  -XMP-dc:Subject=Eins -XMP-dc:Subject=Zwei "-Comment=Hallo Welt" \
  "-ThumbnailImage<=thumb.jpg" "-ICC_Profile<=$v2" base.jpg
exiftool -q -o latin.jpg -IPTC:Keywords=Straße -charset iptc=Latin base.jpg
exiftool -q -o v4.jpg "-ICC_Profile<=$v4" base.jpg

"$convert" -size 8x8 xc:white -density 72 -units PixelsPerInch -define png:include-chunk=tIME,pHYs plain.png
exiftool -q -o text.png "-PNG:Title=Grün" -XMP-dc:Subject=Eins plain.png

# WebP: cwebp encodes, webpmux adds the EXIF and XMP that exiftool wrote
# into the JPEG above and the v4 profile (XMP of odd length: a padded chunk).
cwebp -quiet plain.png -o plain.webp
exiftool -b -exif tagged.jpg >exif.bin
exiftool -b -xmp tagged.jpg >xmp.xml
webpmux -set exif exif.bin plain.webp -o exif.webp >/dev/null
webpmux -set xmp xmp.xml exif.webp -o xmp.webp >/dev/null
webpmux -set icc "$v4" xmp.webp -o meta.webp >/dev/null

"$convert" -size 8x8 xc:red -define tiff:endian=lsb plain-ii.tif
"$convert" -size 8x8 xc:red -define tiff:endian=msb plain-mm.tif
exiftool -q -o ii.tif -Make=Velisk -Orientation#=6 plain-ii.tif
exiftool -q -o mm.tif -Make=Velisk -Orientation#=6 plain-mm.tif

exiftool -s3 -ProfileDescription -ProfileCopyright tagged.jpg >v2-texts.txt
exiftool -a -s3 "-ProfileDescription*" v4.jpg >v4-descriptions.txt
exiftool -s3 -d "%Y-%m-%d %H:%M:%S" -PNG:ModifyDate -PNG:PixelsPerUnitX -PNG:PixelsPerUnitY text.png >png-values.txt
exiftool -b -ThumbnailImage tagged.jpg >thumbnail.jpg
