#!/usr/bin/env python3
"""Draws the controller's three built-in 32 x 32 icons (warning, error, message) as PNG files
with an alpha channel. Pure Python (zlib only), 4 x 4 supersampling for smooth edges. Run it
in this folder to regenerate the checked-in pictures."""
import math
import struct
import zlib

SIZE = 32
SS = 4


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def render(layers):
    """layers: list of (inside(x, y) -> bool, (r, g, b)), painted in order."""
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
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
    """A stroke of half-width `half` from (x0, y0) to (x1, y1) with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        qx, qy = x0 + t * dx, y0 + t * dy
        return (x - qx) ** 2 + (y - qy) ** 2 <= half * half
    return inside


def triangle(points, inset=0.0):
    (ax, ay), (bx, by), (cx, cy) = points

    def side(px, py, qx, qy, x, y):
        nx, ny = qy - py, px - qx
        norm = math.hypot(nx, ny)
        return ((x - px) * nx + (y - py) * ny) / norm

    def inside(x, y):
        s1 = side(ax, ay, bx, by, x, y)
        s2 = side(bx, by, cx, cy, x, y)
        s3 = side(cx, cy, ax, ay, x, y)
        if s1 >= 0 and s2 >= 0 and s3 >= 0:
            return min(s1, s2, s3) >= inset
        if s1 <= 0 and s2 <= 0 and s3 <= 0:
            return max(s1, s2, s3) <= -inset
        return False
    return inside


WHITE = (255, 255, 255)
corners = [(16, 2), (30.5, 28.5), (1.5, 28.5)]
png("warning.png", render([
    (triangle(corners), (150, 110, 0)),
    (triangle(corners, 1.6), (250, 200, 20)),
    (bar(16, 11, 16, 19.5, 1.8), (30, 30, 30)),
    (disc(16, 24.2, 1.9), (30, 30, 30)),
]))
png("error.png", render([
    (disc(16, 16, 15), (160, 20, 20)),
    (disc(16, 16, 13.8), (220, 40, 40)),
    (bar(10.5, 10.5, 21.5, 21.5, 2.1), WHITE),
    (bar(21.5, 10.5, 10.5, 21.5, 2.1), WHITE),
]))
png("message.png", render([
    (disc(16, 16, 15), (20, 70, 160)),
    (disc(16, 16, 13.8), (40, 110, 220)),
    (disc(16, 9.3, 2.2), WHITE),
    (rect(13.6, 13.5, 18.4, 23.5), WHITE),
    (rect(12.2, 22.0, 19.8, 24.4), WHITE),
    (rect(12.2, 13.5, 15.0, 15.4), WHITE),
]))
