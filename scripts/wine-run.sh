#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest. WINEPREFIX comes from the test's
# environment (one prefix per build folder, made by scripts/wine-prefix.sh).
set -euo pipefail
export WINEDEBUG=${WINEDEBUG:--all}
exec "$(dirname "$0")/wine.sh" "$@"
