#!/usr/bin/env bash
# Fails when a source file includes a header of a higher floor. Floors run one
# way, lowest first:
#   1 image/ core/ resources/
#   2 diag/
#   3 decode/ metadata/ and the encoders of save/
#   4 viewer/ edit/ video/ thumbs/ catalog/ tamsel/ batch/ print/, the
#     saves with their dialogs in save/ (save/save_*) and the metadata
#     dialogs (metadata/*_dialog.*)
#   5 app/
# A file may include headers of its own floor or lower; product code never
# includes tests/. Prints each offending include as file:line and exits 1.
# Usage: check_floors.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

floor_of() { # path relative to the root -> floor number, empty when outside
  local path=$1 folder=${1%%/*} name=${1##*/}
  case $folder in
    image|core|resources) echo 1 ;;
    diag) echo 2 ;;
    decode) echo 3 ;;
    metadata) case $name in *_dialog.*) echo 4 ;; *) echo 3 ;; esac ;;
    save) case $name in save_*) echo 4 ;; *) echo 3 ;; esac ;;
    viewer|edit|video|thumbs|catalog|tamsel|batch|print) echo 4 ;;
    app) echo 5 ;;
    tests) echo 9 ;;
    *) echo "" ;;
  esac
}

bad=0
checked=0
while IFS= read -r file; do
  own=$(floor_of "$file")
  [ -n "$own" ] || continue
  checked=$((checked + 1))
  while IFS=: read -r line header; do
    target=$(floor_of "$header")
    [ -n "$target" ] || continue
    if [ "$target" -gt "$own" ]; then
      echo "$file:$line includes $header (floor $target above floor $own)"
      bad=1
    fi
  done < <(awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*"[^"]*"/) {
                  h = substr($0, RSTART, RLENGTH); sub(/^[^"]*"/, "", h); sub(/"$/, "", h); print FNR ":" h
                }' "$file")
done < <(find image core resources diag decode metadata save viewer edit video thumbs catalog tamsel batch print app \
           -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' -o -name '*.c' -o -name '*.rc' \) 2>/dev/null | sort)

[ "$checked" -gt 0 ] || { echo "no sources found under $root"; exit 1; }
if [ "$bad" -eq 0 ]; then echo "floors: $checked files, every include at its own floor or lower"; fi
exit $bad
