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
# East Asian and Thai text: Wine's system font (Tahoma) links to the Windows
# CJK fonts by name (MS UI Gothic, SimSun, PMingLiU, Gulim), which a prefix
# does not have, and to no Thai font. Debian's WenQuanYi Zen Hei stands in
# for the CJK names and Loma (fonts-thai-tlwg) is linked after them
# (packages in scripts/setup.sh), so that captures of Japanese, Chinese,
# Korean and Thai texts show glyphs, not boxes.
if [ ! -f "$prefix/.velisk-cjk-fonts" ]; then
  for face in "MS UI Gothic" "MS Gothic" "MS PGothic" "SimSun" "PMingLiU" "Gulim"; do
    "$here/wine.sh" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
      /d "WenQuanYi Zen Hei" /f >/dev/null 2>&1
  done
  "$here/wine.sh" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Tahoma \
    /t REG_MULTI_SZ /d 'MSGOTHIC.TTC,MS UI Gothic\0MINGLIU.TTC,PMingLiU\0SIMSUN.TTC,SimSun\0GULIM.TTC,Gulim\0Loma.ttf,Loma' \
    /f >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.velisk-cjk-fonts"
fi
