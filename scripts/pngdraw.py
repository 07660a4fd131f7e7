"""Drawing flat pictures into PNG files without any imaging library, for the scripts that make
Lockvale's icon and images: a picture is a function from a point of the unit square (y grows
downwards) to a colour, and every pixel is the average of n x n samples of it.
"""
import struct
import zlib


def round_rect(x0, y0, x1, y1, r):
    """The predicate of a rectangle with corners rounded to radius r."""

    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    return inside


def render(size, colour_at, n):
    """The RGBA rows of a size x size picture, each with PNG's filter byte in front. colour_at(x, y)
    gives an (r, g, b) colour or None where the picture is clear; a pixel's alpha is the share of
    its samples that the picture covers."""
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0]
            covered = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += c[i]
            if covered:
                row += bytes([acc[0] // covered, acc[1] // covered, acc[2] // covered, covered * 255 // (n * n)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    """A PNG file of a size x size RGBA picture from render's rows."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


def write_png(path, size, colour_at, n):
    with open(path, "wb") as f:
        f.write(png(size, render(size, colour_at, n)))
