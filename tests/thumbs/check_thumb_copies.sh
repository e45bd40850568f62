#!/usr/bin/env bash
# Reads back with exiftool the JPEG copies the EXIF preview dialog's test
# saved under Wine: for every NAME.after.jpg beside NAME.before.jpg (the
# source) and NAME.preview.jpg (the chosen preview), the embedded thumbnail
# must be the preview byte for byte, every other EXIF, GPS and maker-note
# value must read as before, and exiftool's structural checks must find
# nothing new.
#   check_thumb_copies.sh FOLDER
set -euo pipefail
dir=$1
count=0
fail=0
others() { exiftool -a -G1 -s -EXIF:all -GPS:all -MakerNotes:all --IFD1:all "$1" | grep -v '^\[ExifTool'; }
warnings() { exiftool -validate -warning -a -s -s "$1" | grep '^Warning' | grep -v 'Missing required' || true; }
for after in "$dir"/*.after.jpg; do
  [ -e "$after" ] || break
  name=${after%.after.jpg}
  count=$((count + 1))
  if ! cmp -s <(exiftool -b -ThumbnailImage "$after") "$name.preview.jpg"; then
    echo "FAIL $(basename "$name"): the embedded thumbnail is not the chosen preview"; fail=1
  fi
  if ! diff <(others "$name.before.jpg") <(others "$after"); then
    echo "FAIL $(basename "$name"): other values changed"; fail=1
  fi
  new=$(comm -13 <(warnings "$name.before.jpg" | sort) <(warnings "$after" | sort))
  if [ -n "$new" ]; then
    echo "FAIL $(basename "$name"): new warnings: $new"; fail=1
  fi
done
if [ "$count" -eq 0 ]; then
  echo "FAIL: no copies in $dir"
  exit 1
fi
echo "$count copies read back"
exit $fail
