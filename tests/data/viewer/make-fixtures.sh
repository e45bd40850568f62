#!/usr/bin/env bash
# Makes the playback fixtures of this folder with real encoders from Debian's
# packages: ImageMagick (imagemagick), img2webp (webp) and avifenc
# (libavif-bin); Python 3 checks what the encoders wrote.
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
