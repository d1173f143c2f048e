"""Drawing helpers of the scripts that draw the project's own pictures (tool-bar images,
built-in icons, plug-in tools and package pictures): shapes as inside(x, y) tests, painted
in layers with 4 x 4 supersampling and written as PNG files with an alpha channel. Pure
Python (zlib only), so the pictures can be drawn again anywhere; the same input gives the
same bytes."""
import math
import os
import struct
import sys
import zlib

SS = 4


def write_png(path, rows):
    """rows: one list of r, g, b, a values per pixel row (8 bits each)."""
    height = len(rows)
    width = len(rows[0]) // 4 if rows else 0
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def render(width, height, layers):
    """layers: list of (inside(x, y) -> bool, (r, g, b)), painted in order. A pixel's colour
    is the mean of its covered samples, its alpha the covered share."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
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
                row += [round(acc[0] / n), round(acc[1] / n), round(acc[2] / n), round(255 * n / (SS * SS))]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return rows


def draw(path, width, height, layers):
    write_png(path, render(width, height, layers))


def here(script):
    """The folder of a drawing script: the paths it writes are relative to it, wherever it
    is started from."""
    return os.path.dirname(os.path.abspath(script))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, r):
    """A rectangle with corners rounded to radius r."""
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def bar(x0, y0, x1, y1, half):
    """A stroke of half-width `half` from (x0, y0) to (x1, y1) with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        qx, qy = x0 + t * dx, y0 + t * dy
        return (x - qx) ** 2 + (y - qy) ** 2 <= half * half
    return inside


def open_ring(cx, cy, r, half, gap_top):
    """A circle line of half-width `half` with an opening of `gap_top` half-width at the top."""
    def inside(x, y):
        d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
        return abs(d - r) <= half and not (y < cy and abs(x - cx) < gap_top)
    return inside


def triangle(points, inset=0.0):
    """The triangle of three corners, shrunk by `inset` from every side."""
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


def polygon(points):
    """Even-odd fill of a closed polygon."""
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                hit = not hit
        return hit
    return inside


def wave(x0, x1, ymid, amp, period, half):
    """A sine stroke of half-width `half` between x0 and x1."""
    def inside(x, y):
        if x < x0 or x > x1:
            return False
        return abs(y - (ymid - amp * math.sin((x - x0) * 2 * math.pi / period))) <= half
    return inside


# A 5 x 7 font for the few letters our pictures carry.
GLYPHS = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
}


def text(x0, y0, cell, word):
    """`word` in the 5 x 7 font, each font pixel a square of `cell`."""
    boxes = []
    for i, ch in enumerate(word):
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    x = x0 + (i * 6 + col) * cell
                    y = y0 + row * cell
                    boxes.append((x, y, x + cell, y + cell))

    def inside(x, y):
        for (a, b, c, d) in boxes:
            if a <= x < c and b <= y < d:
                return True
        return False
    return inside


if __name__ == "__main__":
    sys.exit("pngdraw is a module; run one of the drawing scripts that import it")
