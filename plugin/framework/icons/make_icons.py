#!/usr/bin/env python3
"""Draws the plug-ins' tool pictures (22 x 22) and the table plug-in's package picture
(48 x 48) as PNG files with an alpha channel. Pure Python (zlib only), 4 x 4 supersampling.
Run it in this folder to regenerate the checked-in pictures:
  quit.png, add.png              plug-in framework tools (this folder)
  ../../grid/icons/follow_down.png   the table's "Scroll automatically" tool
  ../../grid/package/pixmap.png      the table plug-in's launcher picture
"""
import struct
import zlib

SS = 4


def png(path, size, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def render(size, layers):
    """layers: list of (inside(x, y) -> bool, (r, g, b)), painted in order."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    x = px + (sx + 0.5) / SS
                    y = py + (sy + 0.5) / SS
                    colour = None
                    for inside, rgb in layers:
                        if inside(x, y):
                            colour = rgb
                    if colour:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 1
            n = acc[3]
            if n:
                row += [round(acc[0] / n), round(acc[1] / n), round(acc[2] / n),
                        round(255 * n / (SS * SS))]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return rows


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def bar(x0, y0, x1, y1, half):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        qx, qy = x0 + t * dx, y0 + t * dy
        return (x - qx) ** 2 + (y - qy) ** 2 <= half * half
    return inside


def ring(cx, cy, r, half, gap_top):
    """A circle line with an opening of `gap_top` half-width at the top."""
    def inside(x, y):
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        return abs(d - r) <= half and not (y < cy and abs(x - cx) < gap_top)
    return inside


WHITE = (255, 255, 255)
RED = (196, 40, 40)
GREEN = (40, 150, 60)
BLUE = (40, 100, 190)
DARK = (40, 60, 90)

png("quit.png", 22, render(22, [
    (ring(11, 12, 7, 1.5, 3.2), RED),
    (bar(11, 3, 11, 11, 1.5), RED),
]))
png("add.png", 22, render(22, [
    (disc(11, 11, 9.5), GREEN),
    (bar(11, 6, 11, 16, 1.6), WHITE),
    (bar(6, 11, 16, 11, 1.6), WHITE),
]))
png("../../grid/icons/follow_down.png", 22, render(22, [
    (bar(11, 3, 11, 15, 1.6), BLUE),
    (bar(11, 16, 5.5, 10.5, 1.6), BLUE),
    (bar(11, 16, 16.5, 10.5, 1.6), BLUE),
    (rect(3, 18.5, 19, 20.5), DARK),
]))

# The table: a framed sheet with a header row and a grid of cells, one row marked.
layers = [(rect(3, 5, 45, 43), DARK), (rect(5, 7, 43, 41), WHITE), (rect(5, 7, 43, 14), BLUE)]
for x in (17, 30):
    layers.append((rect(x, 7, x + 1.2, 41), (150, 160, 175)))
for y in (20.5, 27, 33.5):
    layers.append((rect(5, y, 43, y + 1.2), (150, 160, 175)))
layers.append((rect(5, 34.7, 43, 41), (250, 215, 90)))
png("../../grid/package/pixmap.png", 48, render(48, layers))
