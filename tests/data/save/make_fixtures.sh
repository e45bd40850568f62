#!/usr/bin/env bash
# Makes the PNG fixtures of the PNG optimiser and writer tests with
# ImageMagick (convert). The files are committed; run again only to change
# them. Each one stands for a kind of PNG the optimiser meets:
#   photo.png        8-bit RGB plasma, gAMA/cHRM/bKGD/tEXt as ImageMagick writes them
#   photo_plain.png  the same pixels with only tEXt and pHYs beside them
#   screen.png       a flat screenshot-like picture with text, stored as 8-bit RGB
#   screen_bkgd.png  the screen as 8-bit RGBA with ImageMagick's bKGD, gAMA and cHRM
#   palette.png      16 colours stored as an 8-bit palette
#   deep16.png       a 16-bit RGB gradient with real 16-bit samples
#   wide16.png       8-bit values stored as 16-bit samples
#   alpha.png        RGBA with a soft alpha ramp
#   opaque_rgba.png  RGBA whose alpha is 255 everywhere
#   grey_interlaced.png  8-bit grey, Adam7 interlaced, with a tEXt comment
set -euo pipefail
cd "$(dirname "$0")"
nodate=(-define png:exclude-chunks=date,time)
convert -seed 7 -size 96x64 plasma:fractal "${nodate[@]}" -depth 8 PNG24:photo.png
convert photo.png -set comment "plain photo" -density 300 -units PixelsPerInch \
  -define png:exclude-chunks=bKGD,cHRM,gAMA,date,time PNG24:photo_plain.png
convert -size 120x80 xc:'#f0f0f0' -fill '#3050a0' -draw 'rectangle 0,0 119,14' \
  -fill black -font Liberation-Sans -pointsize 11 -draw "text 6,32 'File  Edit  View'" \
  -fill '#c04040' -draw 'rectangle 10,50 60,70' -strip "${nodate[@]}" PNG24:screen.png
convert screen.png "${nodate[@]}" PNG32:screen_bkgd.png
convert -seed 3 -size 64x48 plasma:fractal -colors 16 -strip "${nodate[@]}" PNG8:palette.png
convert -size 40x30 gradient:'#102030-#f0e0d0' -depth 16 -strip "${nodate[@]}" PNG48:deep16.png
convert -seed 5 -size 40x30 plasma:fractal -depth 8 -depth 16 -strip "${nodate[@]}" PNG48:wide16.png
convert -seed 9 -size 48x40 plasma:fractal \( -size 48x40 gradient:white-black \) -alpha off \
  -compose CopyOpacity -composite -strip "${nodate[@]}" PNG32:alpha.png
convert -seed 11 -size 48x40 plasma:fractal -alpha set -strip "${nodate[@]}" PNG32:opaque_rgba.png
convert -seed 13 -size 50x37 plasma:fractal -colorspace Gray -set comment "grey" -interlace PNG \
  "${nodate[@]}" PNG8:grey_tmp.png
convert grey_tmp.png -set comment "grey" -interlace PNG "${nodate[@]}" -define png:color-type=0 \
  -define png:bit-depth=8 grey_interlaced.png
rm -f grey_tmp.png
