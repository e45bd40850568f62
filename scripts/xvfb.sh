#!/usr/bin/env bash
# Source this file: starts an Xvfb display of 24-bit depth for this shell and
# stops it (and the Wine server of $WINEPREFIX) when the shell exits.
velisk_xvfb_start() {
  local n
  for n in $(seq 91 150); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
  done
  Xvfb ":$n" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  VELISK_XVFB_PID=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  export DISPLAY=":$n"
  trap velisk_xvfb_stop EXIT
}
velisk_xvfb_stop() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1 || true
  [ -n "${VELISK_XVFB_PID:-}" ] && kill "$VELISK_XVFB_PID" >/dev/null 2>&1 || true
}
