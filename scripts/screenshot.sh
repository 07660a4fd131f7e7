#!/usr/bin/env bash
# Screenshot of an X display as PNG: scripts/screenshot.sh OUT.png (uses $DISPLAY).
# Under Xvfb, Qt 6 windows opened after a program's first window (menus, dialogs) read back black
# from the root window, for any Qt program, while each window holds its content. So the root is
# taken first and every mapped top-level window, and each program window inside a window manager's
# frame, is pasted over it from bottom to top. Needs x11-utils (xwd, xwininfo) and netpbm.
set -euo pipefail
out=${1:?usage: screenshot.sh OUT.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xwd -root -silent | xwdtopnm 2>/dev/null >"$work/screen.pnm"

paste_window() {
  local info x y width
  info=$(xwininfo -id "$1" 2>/dev/null) || return 0
  grep -q 'IsViewable' <<<"$info" || return 0
  x=$(awk '/Absolute upper-left X/{print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/{print $4}' <<<"$info")
  width=$(awk '/Width:/{print $2}' <<<"$info")
  [ "$width" -gt 3 ] || return 0
  xwd -id "$1" -silent 2>/dev/null | xwdtopnm 2>/dev/null >"$work/window.pnm" || return 0
  [ -s "$work/window.pnm" ] || return 0
  [ "$x" -ge 0 ] || x=0
  [ "$y" -ge 0 ] || y=0
  pnmpaste "$work/window.pnm" "$x" "$y" "$work/screen.pnm" >"$work/next.pnm" 2>/dev/null &&
    mv "$work/next.pnm" "$work/screen.pnm"
}

# xwininfo lists the root's children from the top down.
for top in $(xwininfo -root -children | awk '/^ +0x/{print $1}' | tac); do
  paste_window "$top"
  # A window manager's frame holds the program's own window (the one with a WM_CLASS).
  for inner in $(xwininfo -id "$top" -tree 2>/dev/null | awk '/^ +0x/ && /\("[^"]*" "[^"]*"\)/{print $1}'); do
    [ "$inner" = "$top" ] || paste_window "$inner"
  done
done
pnmtopng "$work/screen.pnm" >"$out"
