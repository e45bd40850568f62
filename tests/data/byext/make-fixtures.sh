#!/usr/bin/env bash
# Makes the fixtures of the extension-chosen decoders and the icon readers.
# Tools: ImageMagick 6 (imagemagick) for TGA, PNM, HDR, PSD, ICO and DDS; a
# C compiler with qoi.h from the dependency prefix for QOI; Python 3 for the
# pixel sources and the Softimage PIC file, for which no packaged tool has a
# writer (it is written here from the format's published layout:
# uncompressed RGB packets). The SVG files are hand-written text.
#   apt-get install -y imagemagick gcc python3
#   VELISK_DEPS_PREFIX=~/.cache/velisk/deps-XXXX/ tests/data/byext/make-fixtures.sh
# The files land beside this script; each is a few hundred bytes to a few KB.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
: "${VELISK_DEPS_PREFIX:?set VELISK_DEPS_PREFIX to the dependency prefix (for qoi.h)}"
# Debian's ImageMagick 6 by its own name, so a wrapper earlier in PATH is not used.
im=$(command -v convert-im6.q16 || command -v convert)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3
[ -x "$py" ] || py=python3

# --- pixel sources ----------------------------------------------------------
# pattern: 4 x 2 RGBA
#   (255,0,0,255) (0,255,0,255)   (0,0,255,255)  (255,255,255,128)
#   (0,0,0,255)   (255,255,0,255) (0,255,255,64) (200,100,50,255)
# opaque: the same with alpha 255 everywhere. grey: 4 x 2 grey levels
#   0 60 120 180 / 240 255 30 90.
"$py" - "$work" <<'PY'
import sys, os
work = sys.argv[1]
pattern = [(255,0,0,255), (0,255,0,255), (0,0,255,255), (255,255,255,128),
           (0,0,0,255), (255,255,0,255), (0,255,255,64), (200,100,50,255)]
def pam(name, pixels, depth, tupl):
    with open(os.path.join(work, name), 'wb') as f:
        f.write(b'P7\nWIDTH 4\nHEIGHT 2\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n' % (depth, tupl))
        f.write(bytes(v for p in pixels for v in p))
pam('pattern.pam', pattern, 4, b'RGB_ALPHA')
pam('opaque.pam', [p[:3] for p in pattern], 3, b'RGB')
pam('grey.pam', [(g,) for g in (0, 60, 120, 180, 240, 255, 30, 90)], 1, b'GRAYSCALE')
# Raw RGBA for the QOI encoder below.
open(os.path.join(work, 'pattern.rgba'), 'wb').write(bytes(v for p in pattern for v in p))
# Softimage PIC, 4 x 2, one uncompressed RGB packet (stb_image's PIC loader).
import struct
header = struct.pack('>I', 0x5380F634) + struct.pack('>f', 3.71) + b'velisk fixture'.ljust(80, b'\0')
header += b'PICT' + struct.pack('>HHfHH', 4, 2, 1.0, 3, 0)
packets = bytes([0, 8, 0, 0xE0])
rows = bytes(v for p in pattern for v in p[:3])
open('pattern.pic', 'wb').write(header + packets + rows)
PY
"$im" "$work/pattern.pam" -depth 8 PNG32:"$work/pattern.png"
"$im" "$work/opaque.pam" -depth 8 PNG24:"$work/opaque.png"

# --- stb_image formats --------------------------------------------------------
# ImageMagick 6 writes TGA rows in its own order and only flags the
# orientation it was told, so each file states it explicitly: pattern.tga
# bottom-up (the TGA default), pattern-rle.tga top-down.
"$im" "$work/pattern.pam" -flip -orient BottomLeft -depth 8 -compress None TGA:pattern.tga
"$im" "$work/pattern.pam" -orient TopLeft -depth 8 -compress RLE TGA:pattern-rle.tga
"$im" "$work/opaque.pam" -depth 8 PPM:pattern.ppm
"$im" "$work/grey.pam" -depth 8 PGM:pattern.pgm
"$im" "$work/opaque.pam" -depth 8 PNM:pattern.pnm
"$im" "$work/opaque.pam" HDR:pattern.hdr
"$im" "$work/pattern.pam" -depth 8 -compress RLE PSD:pattern-rgba.psd

# --- indexed PSD: 2 x 2 red, blue / lime, white, raw and PackBits -----------
"$im" -size 2x2 xc:red -fill blue -draw 'point 1,0' -fill lime -draw 'point 0,1' \
  -fill white -draw 'point 1,1' PNG24:"$work/square.png"
"$im" "$work/square.png" -colors 16 -type Palette -compress None PSD:indexed-raw.psd
"$im" "$work/square.png" -colors 16 -type Palette -compress RLE PSD:indexed-rle.psd
for f in indexed-raw.psd indexed-rle.psd; do
  mode=$("$py" -c 'import sys,struct; print(struct.unpack(">H", open(sys.argv[1],"rb").read()[24:26])[0])' "$f")
  [ "$mode" = 2 ] || { echo "$f is not in indexed colour mode ($mode)"; exit 1; }
done

# --- QOI through qoi.h's own encoder ------------------------------------------
cat >"$work/qoienc.c" <<'C'
#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#include <qoi.h>
#include <stdio.h>
#include <stdlib.h>
/* qoienc WIDTH HEIGHT CHANNELS < raw > file.qoi */
int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    qoi_desc desc = {(unsigned)atoi(argv[1]), (unsigned)atoi(argv[2]), (unsigned char)atoi(argv[3]), QOI_SRGB};
    size_t n = (size_t)desc.width * desc.height * desc.channels;
    unsigned char* pixels = malloc(n);
    if (!pixels || fread(pixels, 1, n, stdin) != n) return 1;
    int length = 0;
    void* encoded = qoi_encode(pixels, &desc, &length);
    if (!encoded || fwrite(encoded, 1, (size_t)length, stdout) != (size_t)length) return 1;
    free(encoded);
    free(pixels);
    return 0;
}
C
cc -O1 -I"$VELISK_DEPS_PREFIX/include" -o "$work/qoienc" "$work/qoienc.c"
"$work/qoienc" 4 2 4 <"$work/pattern.rgba" >pattern.qoi

# --- ICO ------------------------------------------------------------------
# icons.ico: 16 x 16 red, 32 x 32 green at alpha 128 (DIB entries) and a
# 256 x 256 blue PNG entry, whose directory width and height bytes are 0.
"$im" -size 16x16 xc:red -depth 8 PNG24:"$work/red16.png"
"$im" -size 32x32 xc:'rgba(0,255,0,0.50196)' -depth 8 PNG32:"$work/green32.png"
"$im" -size 256x256 xc:blue -depth 8 PNG24:"$work/blue256.png"
"$im" "$work/red16.png" "$work/green32.png" "$work/blue256.png" ICO:icons.ico
# group-b.ico: one 24 x 24 yellow entry (second icon group of the test DLL).
"$im" -size 24x24 xc:yellow -depth 8 PNG24:"$work/yellow24.png"
"$im" "$work/yellow24.png" ICO:group-b.ico
# tiny.ico: one 1 x 1 entry, repeated thousands of times by the icon-count DLLs.
"$im" -size 1x1 xc:red -depth 8 PNG24:"$work/tiny.png"
"$im" "$work/tiny.png" ICO:tiny.ico

# --- WIC: uncompressed DDS ------------------------------------------------
"$im" "$work/pattern.pam" -define dds:compression=none -define dds:mipmaps=0 DDS:pattern.dds

ls -l
