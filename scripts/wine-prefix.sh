#!/usr/bin/env bash
# Makes (once) the Wine prefix of a build folder: 64-bit, no crash dialog, so a
# crashing program ends with its exception code instead of waiting for a
# person. Usage: wine-prefix.sh PREFIX
set -euo pipefail
prefix=$1
here=$(cd "$(dirname "$0")" && pwd)
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
if [ ! -f "$prefix/.velisk-ready" ]; then
  mkdir -p "$prefix"
  # No Mono or Gecko installer dialogs: neither is needed.
  WINEDLLOVERRIDES="mscoree,mshtml=" "$here/wine.sh" wineboot -i >/dev/null 2>&1 || true
  "$here/wine.sh" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.velisk-ready"
fi
# Unmanaged windows: under Xvfb no window manager runs, and Wine waits about
# a second for one to withdraw each managed window it hides, so every closed
# dialog would cost that second. (Its own marker, so older prefixes get it.)
if [ ! -f "$prefix/.velisk-unmanaged" ]; then
  "$here/wine.sh" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
  touch "$prefix/.velisk-unmanaged"
fi
# East Asian text: Wine's system font (Tahoma) links to the Windows CJK
# fonts (MS UI Gothic, SimSun, PMingLiU, Gulim), which a prefix does not
# have, so Japanese, Chinese and Korean texts would show boxes in captures.
# The link goes to Debian's WenQuanYi Zen Hei instead (scripts/setup.sh).
# Wine 8 took glyphs from the first linked font only: a Thai font linked
# beside it stayed unused, so Thai still shows boxes.
if [ ! -f "$prefix/.velisk-cjk-font-link" ]; then
  "$here/wine.sh" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
    /t REG_MULTI_SZ /d 'wqy-zenhei.ttc,WenQuanYi Zen Hei' /f >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.velisk-cjk-font-link"
fi
