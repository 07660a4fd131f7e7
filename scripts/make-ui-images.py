#!/usr/bin/env python3
"""Draws the images of the wallet window as PNG files, without any imaging library: each image is a
stack of flat shapes on the unit square, and every pixel is sampled 6 x 6 times against them.

    python3 scripts/make-ui-images.py lockvalewin/resources/images
    python3 scripts/make-ui-images.py --qrc      # the lines for lockvale-ui.qrc

Each image is written at its size and at twice its size (for high-density screens) as
<name>-<size>.png; the resource bundle gives it the alias icons/<number>-<size>.png, the name under
which the program asks for an image by its number.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngdraw import round_rect, write_png  # noqa: E402

SAMPLES = 6

# Colours.
BLUE = (30, 100, 190)
BLUE_LIGHT = (214, 232, 252)
SLATE = (62, 84, 112)
GOLD = (178, 122, 8)
INK = (52, 52, 52)
GREY = (150, 150, 150)
GREY_DARK = (96, 96, 96)
KEY_FACE = (244, 244, 244)
WHITE = (255, 255, 255)
PAPER_EDGE = (120, 128, 140)
PAPER_LINE = (170, 178, 190)
GREEN = (38, 150, 64)
RED = (206, 48, 40)
RED_DARK = (140, 24, 20)
PENCIL = (242, 186, 48)
PENCIL_DARK = (176, 120, 10)
WOOD = (236, 208, 160)
ERASER = (226, 118, 128)
ORANGE = (222, 110, 20)


# Shapes: predicates over a point of the unit square (y grows downwards).

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def frame(x0, y0, x1, y1, r, t):
    """The border of a rounded rectangle, t wide, inside its outline."""
    return minus(round_rect(x0, y0, x1, y1, r), round_rect(x0 + t, y0 + t, x1 - t, y1 - t, max(r - t, 0.0)))


def line(x0, y0, x1, y1, t):
    """A stroke with round ends, t wide."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        u = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + u * dx, y0 + u * dy
        return (x - px) ** 2 + (y - py) ** 2 <= t * t / 4

    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result

    return inside


def arc(cx, cy, r, t, start, sweep):
    """A stroke along a circle, t wide, from angle start (degrees, clockwise on screen from the
    right) over sweep degrees."""

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > t / 2:
            return False
        angle = (math.degrees(math.atan2(y - cy, x - cx)) - start) % 360.0
        return angle <= sweep

    return inside


def arrow_head(cx, cy, r, angle, half_width, length):
    """A triangle at the point of a circle at angle (degrees), pointing clockwise along it."""
    a = math.radians(angle)
    px, py = cx + r * math.cos(a), cy + r * math.sin(a)
    nx, ny = math.cos(a), math.sin(a)  # outwards
    tx, ty = -math.sin(a), math.cos(a)  # clockwise on screen
    return polygon([(px + nx * half_width, py + ny * half_width),
                    (px - nx * half_width, py - ny * half_width),
                    (px + tx * length, py + ty * length)])


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, cut):
    return lambda x, y: shape(x, y) and not cut(x, y)


def moved(shape, dx, dy, scale=1.0):
    """The shape scaled about the origin, then moved."""
    return lambda x, y: shape((x - dx) / scale, (y - dy) / scale)


# The pictograms: lists of (shape, colour), later ones on top.

def globe(lines=BLUE, fill=BLUE_LIGHT):
    return [
        (circle(0.5, 0.5, 0.46), lines),
        (circle(0.5, 0.5, 0.36), fill),
        (minus(ellipse(0.5, 0.5, 0.22, 0.46), ellipse(0.5, 0.5, 0.12, 0.36)), lines),
        (rect(0.04, 0.45, 0.96, 0.55), lines),
    ]


def person(colour=SLATE):
    head = circle(0.5, 0.3, 0.2)
    body = minus(minus(ellipse(0.5, 0.98, 0.42, 0.42), rect(0, 0.96, 1, 1)), circle(0.5, 0.3, 0.28))
    return [(head, colour), (body, colour)]


def key(colour=GOLD):
    """A key lying flat: a round bow with a hole and a shaft with two teeth."""
    bow = minus(circle(0.28, 0.42, 0.27), circle(0.28, 0.42, 0.11))
    shaft = rect(0.48, 0.35, 0.98, 0.5)
    teeth = union(rect(0.7, 0.45, 0.8, 0.72), rect(0.86, 0.45, 0.98, 0.8))
    return [(union(bow, shaft, teeth), colour)]


def key_cap_with_caret():
    return [
        (round_rect(0.04, 0.06, 0.96, 0.94, 0.18), INK),
        (round_rect(0.13, 0.13, 0.87, 0.8, 0.1), KEY_FACE),
        (rect(0.44, 0.24, 0.56, 0.7), INK),
        (rect(0.32, 0.22, 0.68, 0.31), INK),
        (rect(0.32, 0.63, 0.68, 0.72), INK),
    ]


def magnifier_menu():
    """A magnifier with the small triangle of a drop-down menu at its lower right."""
    return [
        (ring(0.36, 0.36, 0.3, 0.17), GREY_DARK),
        (line(0.56, 0.56, 0.63, 0.63, 0.17), GREY_DARK),
        (polygon([(0.6, 0.77), (1.0, 0.77), (0.8, 1.0)]), GREY_DARK),
    ]


def clear_cross():
    cross = union(line(0.32, 0.32, 0.68, 0.68, 0.13), line(0.68, 0.32, 0.32, 0.68, 0.13))
    return [(minus(circle(0.5, 0.5, 0.46), cross), GREY)]


def card(x0, y0, x1, y1):
    return [(round_rect(x0, y0, x1, y1, 0.06), PAPER_EDGE),
            (round_rect(x0 + 0.06, y0 + 0.06, x1 - 0.06, y1 - 0.06, 0.02), WHITE)]


def card_lines(x0, y0, x1, ys):
    return [(rect(x0, y, x1, y + 0.06), PAPER_LINE) for y in ys]


def new_entry():
    plus = union(rect(0.65, 0.53, 0.75, 0.91), rect(0.51, 0.67, 0.89, 0.77))
    return (card(0.08, 0.06, 0.72, 0.88) + card_lines(0.18, 0.16, 0.62, (0.2, 0.34, 0.48)) +
            [(circle(0.7, 0.72, 0.27), WHITE), (circle(0.7, 0.72, 0.23), GREEN), (plus, WHITE)])


def delete():
    outline = union(line(0.2, 0.2, 0.8, 0.8, 0.26), line(0.8, 0.2, 0.2, 0.8, 0.26))
    inner = union(line(0.2, 0.2, 0.8, 0.8, 0.16), line(0.8, 0.2, 0.2, 0.8, 0.16))
    return [(outline, RED_DARK), (inner, RED)]


def pencil():
    # Along the diagonal from the tip (bottom left) to the eraser (top right).
    def along(u0, u1, w):
        ax, ay = 0.1 + 0.8 * u0, 0.9 - 0.8 * u0
        bx, by = 0.1 + 0.8 * u1, 0.9 - 0.8 * u1
        h = w / 2 / math.sqrt(2)
        return polygon([(ax - h, ay - h), (bx - h, by - h), (bx + h, by + h), (ax + h, ay + h)])

    def tip(u0, u1, w):
        bx, by = 0.1 + 0.8 * u1, 0.9 - 0.8 * u1
        ax, ay = 0.1 + 0.8 * u0, 0.9 - 0.8 * u0
        h = w / 2 / math.sqrt(2)
        return polygon([(ax, ay), (bx - h, by - h), (bx + h, by + h)])

    return [
        (union(along(0.26, 1.0, 0.3), tip(0.0, 0.26, 0.3)), PENCIL_DARK),
        (along(0.28, 0.8, 0.2), PENCIL),
        (tip(0.05, 0.26, 0.2), WOOD),
        (tip(0.0, 0.1, 0.09), INK),
        (along(0.82, 0.98, 0.2), ERASER),
    ]


def copy_of(pictogram):
    """A pictogram on the front one of two sheets: the sign of copying it."""
    return (card(0.04, 0.02, 0.6, 0.62) + card(0.3, 0.32, 0.96, 0.98) +
            [(moved(shape, 0.39, 0.41, 0.48), colour) for shape, colour in pictogram])


def launch():
    """A globe with an arrow leaving it to the upper right, cut out of the globe by a clear gap."""
    arrow = union(line(0.62, 0.38, 0.86, 0.14, 0.14), polygon([(0.62, 0.04), (0.96, 0.04), (0.96, 0.38)]))
    gap = union(line(0.6, 0.4, 0.86, 0.14, 0.26), polygon([(0.54, -0.04), (1.04, -0.04), (1.04, 0.46)]))
    return [(minus(moved(shape, 0.0, 0.2, 0.8), gap), colour) for shape, colour in globe()] + [(arrow, ORANGE)]


def keyboard():
    layers = [(round_rect(0.02, 0.2, 0.98, 0.82, 0.1), INK), (round_rect(0.08, 0.26, 0.92, 0.76, 0.06), KEY_FACE)]
    keys = []
    for row, (x_start, count) in enumerate(((0.14, 5), (0.19, 5))):
        y = 0.32 + row * 0.14
        for i in range(count):
            x = x_start + i * 0.15
            keys.append(rect(x, y, x + 0.1, y + 0.09))
    keys.append(rect(0.26, 0.6, 0.74, 0.69))
    layers.append((union(*keys), INK))
    return layers


def synchronize(colour=BLUE):
    return [
        (arc(0.5, 0.5, 0.32, 0.12, 200, 120), colour),
        (arrow_head(0.5, 0.5, 0.32, 320, 0.15, 0.17), colour),
        (arc(0.5, 0.5, 0.32, 0.12, 20, 120), colour),
        (arrow_head(0.5, 0.5, 0.32, 140, 0.15, 0.17), colour),
    ]


def clock(colour=SLATE, face=WHITE):
    return [
        (circle(0.5, 0.5, 0.44), colour),
        (circle(0.5, 0.5, 0.34), face),
        (line(0.5, 0.5, 0.5, 0.24, 0.09), colour),
        (line(0.5, 0.5, 0.7, 0.6, 0.09), colour),
        (circle(0.5, 0.5, 0.06), RED),
    ]


def gear(colour=GREY_DARK, hole=WHITE):
    teeth = []
    for i in range(8):
        a = math.radians(i * 45.0)
        ca, sa = math.cos(a), math.sin(a)
        half, inner, outer = 0.08, 0.28, 0.46
        corners = [(inner, -half), (outer, -half * 0.8), (outer, half * 0.8), (inner, half)]
        teeth.append(polygon([(0.5 + r * ca - t * sa, 0.5 + r * sa + t * ca) for r, t in corners]))
    return [
        (union(circle(0.5, 0.5, 0.33), *teeth), colour),
        (circle(0.5, 0.5, 0.13), hole),
    ]


# number, file name, size (written at it and twice it), layers
IMAGES = [
    (329, "shortcut-web-address", 14, globe()),
    (330, "shortcut-user-name", 14, person()),
    (331, "shortcut-password", 14, key()),
    (332, "shortcut-auto-type", 14, key_cap_with_caret()),
    (336, "search-menu", 16, magnifier_menu()),
    (337, "search-clear", 16, clear_cross()),
    (32780, "toolbar-new-entry", 24, new_entry()),
    (32781, "toolbar-open-entry", 24, pencil()),
    (32782, "toolbar-delete", 24, delete()),
    (32771, "toolbar-copy-user-name", 24, copy_of(person())),
    (32772, "toolbar-copy-password", 24, copy_of(key())),
    (32785, "toolbar-launch-web-address", 24, launch()),
    (32786, "toolbar-auto-type", 24, keyboard()),
    (32912, "toolbar-synchronize", 24, synchronize()),
    (328, "settings-general", 24, gear()),
    (340, "settings-timings", 24, clock()),
]


def topmost(layers):
    """The colour of the last layer that covers a point, or None where none does."""

    def colour_at(x, y):
        for shape, colour in reversed(layers):
            if shape(x, y):
                return colour
        return None

    return colour_at


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--qrc":
        for number, name, size, _ in IMAGES:
            for s in (size, 2 * size):
                print('    <file alias="icons/%d-%d.png">images/%s-%d.png</file>' % (number, s, name, s))
        return
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(out, exist_ok=True)
    for number, name, size, layers in IMAGES:
        for s in (size, 2 * size):
            write_png(os.path.join(out, "%s-%d.png" % (name, s)), s, topmost(layers), SAMPLES)


if __name__ == "__main__":
    main()
