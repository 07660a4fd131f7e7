#!/usr/bin/env python3
"""Draws Lockvale's icon (a padlock on a blue rounded square) as PNG files of several sizes and as
an SVG, without any imaging library: every pixel is sampled 4 x 4 times against the shapes.

    python3 scripts/make-icon.py lockvalewin/resources/icons
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngdraw import round_rect, write_png  # noqa: E402

BACKGROUND = (31, 95, 139)
SHACKLE = (226, 232, 240)
BODY = (242, 193, 78)
KEYHOLE = (31, 59, 87)
SIZES = (16, 24, 32, 48, 64, 96, 128, 256)
SAMPLES = 4

in_body = round_rect(0.24, 0.48, 0.76, 0.84, 0.06)
in_background = round_rect(0.06, 0.06, 0.94, 0.94, 0.2)


def in_shackle(x, y):
    d = math.hypot(x - 0.5, y - 0.42)
    if y <= 0.42 and 0.13 <= d <= 0.2:
        return True
    return 0.42 <= y <= 0.52 and (0.30 <= x <= 0.37 or 0.63 <= x <= 0.70)


def in_keyhole(x, y):
    if math.hypot(x - 0.5, y - 0.62) <= 0.05:
        return True
    half = 0.022 + (y - 0.62) * 0.12
    return 0.62 <= y <= 0.75 and abs(x - 0.5) <= half


def colour_at(x, y):
    """The colour at a point of the unit square, or None outside the icon."""
    if in_keyhole(x, y) and 0.48 <= y <= 0.84:
        return KEYHOLE
    if in_body(x, y):
        return BODY
    if in_shackle(x, y):
        return SHACKLE
    if in_background(x, y):
        return BACKGROUND
    return None


def hexc(c):
    return "#%02x%02x%02x" % c


SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 1 1">
  <rect x="0.06" y="0.06" width="0.88" height="0.88" rx="0.2" fill="{bg}"/>
  <path d="M0.30 0.52 V0.42 A0.2 0.2 0 0 1 0.70 0.42 V0.52 H0.63 V0.42 A0.13 0.13 0 0 0 0.37 0.42 V0.52 Z" fill="{sh}"/>
  <rect x="0.24" y="0.48" width="0.52" height="0.36" rx="0.06" fill="{body}"/>
  <circle cx="0.5" cy="0.62" r="0.05" fill="{key}"/>
  <path d="M0.478 0.62 L0.522 0.62 L0.5376 0.75 L0.4624 0.75 Z" fill="{key}"/>
</svg>
"""


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        write_png(os.path.join(out, "lockvale-%d.png" % size), size, colour_at, SAMPLES)
    with open(os.path.join(out, "lockvale.svg"), "w") as f:
        f.write(SVG.format(bg=hexc(BACKGROUND), sh=hexc(SHACKLE), body=hexc(BODY), key=hexc(KEYHOLE)))


if __name__ == "__main__":
    main()
