#!/usr/bin/env bash
# The 64-bit Wine loader, wherever the distribution put it.
for w in /usr/lib/wine/wine64 /usr/bin/wine64 /usr/bin/wine; do
  [ -x "$w" ] && exec "$w" "$@"
done
echo "wine64 not found: run scripts/setup.sh" >&2
exit 127
