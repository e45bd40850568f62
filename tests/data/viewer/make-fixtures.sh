#!/usr/bin/env bash
# Makes the playback and process-test fixtures of this folder with real
# encoders from Debian's packages: ImageMagick (imagemagick), img2webp (webp)
# and avifenc (libavif-bin); Python 3 checks what the encoders wrote.
#   apt-get install -y imagemagick webp libavif-bin python3
# Run from anywhere; the files land beside this script (a few hundred bytes
# each).
#
# Every animation has three 4 x 4 frames, red, lime and blue, shown for
# 20, 50 and 30 ms, so a player that mixes up frames or delays is caught.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cd "$here"
# Debian's ImageMagick 6 by its own name, so a wrapper earlier in PATH is not used.
im=$(command -v convert-im6.q16 || command -v convert)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
py=/usr/bin/python3
[ -x "$py" ] || py=python3

for c in red lime blue; do "$im" -size 4x4 xc:$c "$work/$c.png"; done

# GIF: delays in hundredths; the NETSCAPE loop count 1 asks for one repetition
# after the first play (ImageMagick 6 writes -loop minus one).
"$im" -size 4x4 -delay 2 xc:red -delay 5 xc:lime -delay 3 xc:blue -loop 2 play-loop1.gif
"$py" - <<'PY'
d = open('play-loop1.gif', 'rb').read()
i = d.find(b'NETSCAPE2.0')
assert i > 0 and d[i + 13] == 1 and d[i + 14] == 0, 'play-loop1.gif must carry loop count 1'
PY

# WebP: loop count 2 plays the sequence exactly twice.
img2webp -loop 2 -lossless -d 20 "$work/red.png" -d 50 "$work/lime.png" -d 30 "$work/blue.png" \
    -o play-loop2.webp >/dev/null

# AVIF sequence: durations in hundredths of a second. This avifenc writes no
# edit list, so the sequence has no repetition count and loops forever.
avifenc -s 10 --timescale 100 --duration 2 "$work/red.png" --duration 5 "$work/lime.png" \
    --duration 3 "$work/blue.png" play-endless.avif >/dev/null

# Pages and folder steps for the process tests (tests/viewer/test_viewer_process.cpp):
#  - pages3.tif: three pages of different widths (20, 30, 40 x 10), so the
#    status bar's size tells which page is shown; pages3-changed.tif the
#    same file after an edit (25, 35, 45 x 10), to tell a reload.
#  - steps/: a folder to step through. a.jpg and A.jpg lie side by side,
#    which only a case-sensitive file system (a Linux checkout, Wine's
#    drives) can hold; every image has its own width so that the status bar
#    tells which file was loaded. x.txt is not an image and is skipped.
"$im" -size 20x10 xc:'#C03020' -size 30x10 xc:'#20C030' -size 40x10 xc:'#3020C0' -strip -depth 8 -compress zip pages3.tif
"$im" -size 25x10 xc:'#C03020' -size 35x10 xc:'#20C030' -size 45x10 xc:'#3020C0' -strip -depth 8 -compress zip \
  pages3-changed.tif
rm -rf steps
mkdir steps
"$im" -size 11x8 xc:'#804020' -strip -quality 90 steps/A.jpg
"$im" -size 12x8 xc:'#208040' -strip -quality 90 steps/a.jpg
"$im" -size 13x8 xc:'#402080' -strip -define png:exclude-chunks=date,time PNG24:steps/b.png
"$im" -size 14x8 xc:'#808020' -strip steps/c.gif
printf 'not an image\n' > steps/x.txt
