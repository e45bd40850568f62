#!/usr/bin/env bash
# Makes the decoder fixtures of this folder with real encoders from Debian's
# packages: ImageMagick (imagemagick), cwebp and img2webp (webp), avifenc
# (libavif-bin), exiftool (libimage-exiftool-perl); Python 3 writes the
# pixel sources and the deliberately broken files.
#   apt-get install -y imagemagick webp libavif-bin libimage-exiftool-perl python3
# Run from anywhere; the files land beside this script. Every file is a few
# hundred bytes to a few KB.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
# Debian's ImageMagick 6 by its own name, so a wrapper earlier in PATH is not used.
im=$(command -v convert-im6.q16 || command -v convert)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3
[ -x "$py" ] || py=python3

# --- pixel sources --------------------------------------------------------
# No time stamps or text chunks, so that a second run writes the same bytes.
png_opts="-strip -define png:exclude-chunks=date,time"
# pattern: 6 x 4 RGBA, R = 40x + 10, G = 60y + 20, B = 255 - 30x - 20y,
# A = 255 except in column 5, where A = 255 - 60y. pattern16 has the same
# values in the high byte of each 16-bit sample and 0xAB in the low byte.
"$py" - "$work" <<'PY'
import sys, os
work = sys.argv[1]
def px(x, y):
    return (40*x + 10, 60*y + 20, 255 - 30*x - 20*y, 255 - 60*y if x == 5 else 255)
def pam(path, maxval, sample):
    rows = bytearray()
    for y in range(4):
        for x in range(6):
            for v in px(x, y):
                rows += sample(v)
    with open(path, 'wb') as f:
        f.write(b'P7\nWIDTH 6\nHEIGHT 4\nDEPTH 4\nMAXVAL %d\nTUPLTYPE RGB_ALPHA\nENDHDR\n' % maxval + rows)
pam(os.path.join(work, 'pattern.pam'), 255, lambda v: bytes([v]))
pam(os.path.join(work, 'pattern16.pam'), 65535, lambda v: bytes([v, 0xAB]))
PY
"$im" "$work/pattern.pam" $png_opts -depth 8 PNG32:png8-rgba.png
"$im" "$work/pattern16.pam" $png_opts -depth 16 PNG64:png16-rgba.png
"$im" "$work/pattern.pam" -define png:exclude-chunks=gAMA,cHRM,bKGD,date,time,tEXt,zTXt,iTXt -depth 8 \
  -units PixelsPerCentimeter -density 37.80 PNG32:png8-phys.png
"$im" "$work/pattern.pam" $png_opts -alpha off -depth 8 PNG24:png8-rgb.png
"$im" "$work/pattern16.pam" $png_opts -alpha off -depth 16 PNG48:png16-rgb.png
"$im" "$work/pattern.pam" -alpha off -depth 8 BMP3:pattern.bmp
"$im" "$work/pattern.pam" -depth 8 PNG32:"$work/pattern.png"
# 10000 x 10000 white, 1 bit per pixel (100,000,000 pixels, over the common
# limit) in about 12 KB; written directly because ImageMagick's resource
# policy refuses an image this large.
"$py" - <<'PY2'
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
row = b'\0' + b'\xff' * 1250
ihdr = struct.pack('>IIBBBBB', 10000, 10000, 1, 0, 0, 0, 0)
data = zlib.compress(row * 10000, 9)
open('png-10000x10000.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', data) + chunk(b'IEND', b''))
PY2

# --- orientation: the upright picture and its eight stored forms -----------
# upright: 16 x 32, top-left red, top-right green, bottom-left blue,
# bottom-right yellow (8 x 16 blocks). orient-N.jpg stores it so that EXIF
# orientation N turns it upright again.
"$im" -size 16x32 xc:red -fill lime -draw 'rectangle 8,0 15,15' -fill blue -draw 'rectangle 0,16 7,31' \
  -fill yellow -draw 'rectangle 8,16 15,31' "$work/upright.png"
ops=("" "" "-flop" "-rotate 180" "-flip" "-transpose" "-rotate -90" "-transverse" "-rotate 90")
for n in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2086
  "$im" "$work/upright.png" ${ops[$n]} -quality 95 -sampling-factor 1x1 "orient-$n.jpg"
  exiftool -q -overwrite_original -Orientation#=$n "orient-$n.jpg"
done
# Two TIFF pages: page 0 upright (orientation 1), page 1 stored for
# orientation 6.
"$im" "$work/upright.png" -orient TopLeft "$work/p0.tif"
"$im" "$work/upright.png" -rotate -90 -orient RightTop "$work/p1.tif"
"$im" "$work/p0.tif" "$work/p1.tif" -compress zip pages.tif
# The page stored for orientation 6 alone, under a name no decoder claims:
# GDI+ opens it and exposes its orientation as property 0x0112.
"$im" "$work/p1.tif" -compress zip TIFF:tiff-orient-6.dat

# --- GIF: three 4 x 4 frames with delays 1, 5 and 0 hundredths and a
# NETSCAPE loop count of 3 in the file (ImageMagick writes -loop minus one).
"$im" -size 4x4 -delay 1 xc:red -delay 5 xc:lime -delay 0 xc:blue -loop 4 anim3.gif
"$im" -size 4x4 xc:red still.gif
# The pattern without its alpha (a GIF palette holds its 24 colours exactly).
"$im" "$work/pattern.pam" -alpha off pattern.gif
# 16 x 14, transparent but for red, lime and blue pixels at (0, 0), (13, 0)
# and (0, 13); the transparent palette entry holds magenta. Larger than one
# 12-pixel cell of the viewer's checkerboard, so both greys show behind it.
"$im" -size 16x14 xc:none -fill red -draw 'point 0,0' -fill lime -draw 'point 13,0' -fill blue \
  -draw 'point 0,13' -transparent-color '#FF00FF' gif-transparent.gif
"$py" - <<'PY'
d = open('anim3.gif', 'rb').read()
i = d.find(b'NETSCAPE2.0')
assert i > 0 and d[i + 13] == 3 and d[i + 14] == 0, 'anim3.gif must carry loop count 3'
d = open('gif-transparent.gif', 'rb').read()
i = d.find(b'\x21\xf9\x04')
assert i > 0 and d[i + 3] & 1, 'gif-transparent.gif must name a transparent colour'
t = d[i + 6]
assert d[13 + 3 * t:16 + 3 * t] == b'\xff\x00\xff', 'its transparent entry must hold magenta'
PY

# --- WebP ------------------------------------------------------------------
cwebp -quiet -lossless "$work/pattern.png" -o webp-lossless.webp
cwebp -quiet -q 90 "$work/upright.png" -o webp-lossy.webp
for c in red lime blue; do "$im" -size 4x4 xc:$c "$work/$c.png"; done
img2webp -loop 2 -lossless -d 100 "$work/red.png" -d 5 "$work/lime.png" -d 100 "$work/blue.png" -o webp-anim3.webp

# --- AVIF ------------------------------------------------------------------
avifenc -l -s 10 "$work/pattern.png" avif-lossless.avif >/dev/null
avifenc -s 10 --min 0 --max 10 "$work/upright.png" avif-lossy.avif >/dev/null
# (avifenc writes a creation time into a sequence: each run changes these bytes.)
avifenc -s 10 --fps 20 "$work/red.png" "$work/lime.png" "$work/blue.png" avif-anim3.avif >/dev/null
avifenc -s 10 -d 10 "$work/upright.png" avif-10bit.avif >/dev/null
avifenc -s 10 --irot 1 "$work/upright.png" avif-irot.avif >/dev/null
avifenc -s 10 --cicp 9/16/9 "$work/upright.png" avif-bt2020.avif >/dev/null
avifenc -s 10 --icc /usr/share/color/icc/ghostscript/srgb.icc "$work/upright.png" avif-icc.avif >/dev/null

# --- broken and crafted files ------------------------------------------------
"$py" - <<'PY'
import struct, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
sig = b'\x89PNG\r\n\x1a\n'
png = open('png8-rgba.png', 'rb').read()
# An animation control chunk right after IHDR: an animated PNG.
ihdr_end = 8 + 12 + 13
open('png-actl.png', 'wb').write(png[:ihdr_end] + chunk(b'acTL', struct.pack('>II', 1, 0)) + png[ihdr_end:])
# RGB with a transparent colour (tRNS): the colour of pixel (0, 0).
rgb = open('png8-rgb.png', 'rb').read()
trns = chunk(b'tRNS', struct.pack('>HHH', 10, 20, 255))
open('png8-rgb-trns.png', 'wb').write(rgb[:ihdr_end] + trns + rgb[ihdr_end:])
# Only 20 bytes with the signature.
open('png-20-bytes.png', 'wb').write(png[:20])
# 40 bytes whose first chunk claims more than the rest of the file.
ihdr = chunk(b'IHDR', struct.pack('>IIBBBBB', 6, 4, 8, 6, 0, 0, 0))
open('png-oversized-chunk.png', 'wb').write((sig + struct.pack('>I', 1000) + ihdr[4:] + b'\0' * 8)[:40])
# A damaged CRC in IDAT.
i = png.find(b'IDAT')
bad = bytearray(png); bad[i + 6] ^= 0xFF
open('png-bad-crc.png', 'wb').write(bytes(bad))
# Cut inside the image data.
open('png-truncated.png', 'wb').write(png[:len(png) - 20])
for name in ['orient-6.jpg', 'anim3.gif', 'webp-lossless.webp', 'webp-anim3.webp', 'avif-lossless.avif',
             'avif-anim3.avif', 'pages.tif', 'pattern.bmp']:
    data = open(name, 'rb').read()
    stem, ext = name.rsplit('.', 1)
    open('%s-truncated.%s' % (stem, ext), 'wb').write(data[:len(data) // 2])
# A WebP whose RIFF and VP8L headers claim a 40000 x 40000 canvas.
w = bytearray(open('webp-lossless.webp', 'rb').read())
bits = (40000 - 1) | ((40000 - 1) << 14)
w[21:25] = bytes([bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF, ((bits >> 24) & 0x0F) | (w[24] & 0xF0)])
w[4:8] = struct.pack('<I', 0x7FFFFFF0)
open('webp-lying-size.webp', 'wb').write(bytes(w))
# A BMP header claiming 30000 x 30000 (900,000,000 pixels) in 70 bytes.
info = struct.pack('<IiiHHIIiiII', 40, 30000, 30000, 1, 24, 0, 0, 2835, 2835, 0, 0)
open('bmp-huge-header.bmp', 'wb').write(b'BM' + struct.pack('<IHHI', 70, 0, 0, 54) + info + b'\0' * 16)
# A GIF header claiming 65535 x 65535 with nothing behind it.
open('gif-huge-header.gif', 'wb').write(b'GIF89a' + struct.pack('<HH', 65535, 65535) + b'\x00\x00\x00' + b';')
# Text that is no image at all, under image names.
open('not-an-image.jpg', 'wb').write(b'This is not a picture.\n' * 4)
open('empty.png', 'wb').write(b'')
# 16 x 16 grey, but its deflate stream inflates to 8 MB: refused without
# inflating far beyond the 272 bytes the image can hold.
raw = zlib.compress(b'\0' * 8000000, 9)
open('png-inflate-bomb.png', 'wb').write(sig + chunk(b'IHDR', struct.pack('>IIBBBBB', 16, 16, 8, 0, 0, 0, 0)) +
                                          chunk(b'IDAT', raw) + chunk(b'IEND', b''))
# A JPEG whose frame header claims 65000 x 65000 (4.2 billion pixels; libjpeg
# refuses sides above 65500 outright).
j = bytearray(open('orient-1.jpg', 'rb').read())
sof = j.find(b'\xff\xc0')
j[sof + 5:sof + 9] = b'\xfd\xe8\xfd\xe8'
open('jpeg-65000-header.jpg', 'wb').write(bytes(j))
# The same picture claiming 60000 x 60000 behind 1,100 fill bytes, and behind
# 1,100 empty comment segments: a header reader that counts each as a step
# gives up before the frame.
j[sof + 5:sof + 9] = b'\xea\x60\xea\x60'
open('jpeg-60000-fill-padded.jpg', 'wb').write(bytes(j[:sof]) + b'\xff' * 1100 + bytes(j[sof:]))
open('jpeg-60000-comment-padded.jpg', 'wb').write(bytes(j[:sof]) + b'\xff\xfe\x00\x02' * 1100 + bytes(j[sof:]))
# A PNG under a JPEG name (the extension correction offer).
open('png-named.jpg', 'wb').write(png)
PY
# --- headers read the way the system decoders read them -------------------
"$py" - <<'PY'
import struct
j = open('orient-1.jpg', 'rb').read()
sof = j.find(b'\xff\xc0')
big = j[:sof + 5] + b'\xea\x60\xea\x60' + j[sof + 9:]  # the frame claims 60000 x 60000
# A stray 00 right after SOI: not FF D8 FF, yet decoders skip it and take
# the frame.
open('jpeg-60000-stray-zero.jpg', 'wb').write(big[:2] + b'\x00' + big[2:])
# FF 00 after SOI begins no marker; a walk that takes it for one with the
# length 00 06 lands inside the comment behind it, on a 16 x 16 frame header
# that decoders read as comment text.
fake_sof = b'\xff\xc0\x00\x11\x08\x00\x10\x00\x10\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01'
comment = b'\xff\xfe' + struct.pack('>H', 2 + len(fake_sof)) + fake_sof
open('jpeg-60000-behind-ff00.jpg', 'wb').write(big[:2] + b'\xff\x00\x00\x06' + comment + big[2:])
# Readable files with stray bytes between segments, as cameras and editors
# write them: text after a comment, zeros after an APP segment whose length
# stops short of its data.
app0_end = 2 + 2 + struct.unpack('>H', j[4:6])[0]
text = b'\xff\xfe\x00\x08Kamera' + b'v1.0\r\n'
open('jpeg-stray-text.jpg', 'wb').write(j[:app0_end] + text + j[app0_end:])
short_app = b'\xff\xe2\x00\x06ICC_' + b'\x00' * 12
open('jpeg-stray-zeros.jpg', 'wb').write(j[:app0_end] + short_app + j[app0_end:])
# The 30000 x 30000 BMP header with non-zero reserved fields, which GDI+
# ignores.
b = bytearray(open('bmp-huge-header.bmp', 'rb').read())
b[6:10] = b'\x56\x4c\x4b\x01'
open('bmp-huge-reserved.bmp', 'wb').write(bytes(b))
# A GIF with neither a global nor a local colour table (the format leaves the
# colours to the decoder): still.gif without its global table.
g = open('still.gif', 'rb').read()
assert g[10] & 0x80 and g[10] & 7 == 0
open('gif-no-colour-table.gif', 'wb').write(g[:10] + bytes([g[10] & 0x7f]) + g[11:13] + g[19:])
PY
ls -l "$here" | awk 'NR > 1 { print $5, $9 }'
