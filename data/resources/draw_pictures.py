#!/usr/bin/env python3
"""Draws the controller's own pictures as PNG files: the ten 32 x 32 tool-bar images
(toolbar/) and the pictures of the device panel and the plug-in launcher (kmxlistbox/, zipped
into dist/kmxlistbox.rsc at build time). Pure Python (zlib only), 4 x 4 supersampling for
smooth edges. Run it in this folder to regenerate the checked-in pictures."""
import math
import os
import struct
import zlib

SS = 4


def write_png(path, width, height, rows):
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
    """layers: list of (inside(x, y) -> bool, (r, g, b)), painted in order."""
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


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, r):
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


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                hit = not hit
        return hit
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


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


WHITE = (255, 255, 255)
DARK = (40, 40, 48)
BLUE = (31, 81, 165)
RED = (200, 40, 40)
GREEN = (40, 150, 60)


def toolbar(out):
    os.makedirs(out, exist_ok=True)
    icons = {
        # An open door with an arrow leaving it.
        "quit": [(rect(5, 3, 19, 29), (120, 80, 40)), (rect(7, 5, 17, 29), (235, 220, 190)),
                 (bar(13, 16, 27, 16, 1.8), RED), (polygon([(22, 10), (29, 16), (22, 22)]), RED)],
        # A sheet with a folded corner and a star.
        "new": [(polygon([(7, 3), (20, 3), (25, 8), (25, 29), (7, 29)]), DARK),
                (polygon([(8.5, 4.5), (19.4, 4.5), (23.5, 8.6), (23.5, 27.5), (8.5, 27.5)]), WHITE),
                (polygon([(19, 3.5), (19, 9), (24.5, 9)]), (180, 180, 190)),
                (disc(16, 18, 4.5), (240, 190, 30))],
        "open": [(polygon([(3, 8), (12, 8), (14, 11), (27, 11), (27, 27), (3, 27)]), (170, 120, 30)),
                 (polygon([(7, 15), (30, 15), (26, 27), (3, 27)]), (240, 190, 70))],
        # A disk.
        "save": [(rounded(4, 4, 28, 28, 2.5), BLUE), (rect(9, 4, 23, 13), WHITE),
                 (rect(19, 6, 21.5, 11), BLUE), (rect(9, 18, 23, 28), (210, 220, 240))],
        "record": [(disc(16, 16, 12), (130, 20, 20)), (disc(16, 16, 10.5), RED)],
        "steprecord": [(disc(12, 16, 9), (130, 20, 20)), (disc(12, 16, 7.8), RED),
                       (bar(23, 9, 23, 23, 1.7), DARK), (bar(28, 9, 28, 23, 1.7), DARK)],
        # A record mark with a lightning flash: started by an event.
        "eventrecord": [(disc(12, 18, 9), (130, 20, 20)), (disc(12, 18, 7.8), RED),
                        (polygon([(24, 2), (18, 14), (23, 14), (19, 26), (30, 11), (25, 11), (29, 2)]),
                         (240, 190, 30))],
        # A sampled sine wave.
        "sampling": [(bar(3, 28, 29, 28, 1.0), DARK), (bar(3, 4, 3, 28, 1.0), DARK)] +
                    [(bar(5 + i * 3, 16, 5 + i * 3, 16 - 10 * math.sin(i * 0.75), 1.1), BLUE) for i in range(9)] +
                    [(disc(5 + i * 3, 16 - 10 * math.sin(i * 0.75), 1.8), GREEN) for i in range(9)],
        "start": [(polygon([(8, 4), (28, 16), (8, 28)]), (20, 110, 40)),
                  (polygon([(10, 7.5), (24.5, 16), (10, 24.5)]), (60, 180, 80))],
        "stop": [(rounded(6, 5, 14, 27, 2), DARK), (rounded(18, 5, 26, 27, 2), DARK)],
    }
    for name, layers in icons.items():
        write_png(os.path.join(out, name + ".png"), 32, 32, render(32, 32, layers))


def gradient(path, width, height, top, bottom):
    rows = []
    for y in range(height):
        t = y / max(1, height - 1)
        c = [round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)]
        rows.append([c[0], c[1], c[2], 255] * width)
    write_png(path, width, height, rows)


def instrument(label, on):
    body = (210, 214, 222) if on else (170, 172, 176)
    screen = (40, 90, 170) if on else (90, 96, 104)
    glyph = (240, 240, 250) if on else (190, 190, 196)
    layers = [(rounded(1, 6, 63, 45, 4), (90, 92, 100)), (rounded(2.5, 7.5, 61.5, 43.5, 3), body),
              (rect(6, 11, 40, 33), screen), (text(9, 15, 1.0, label), glyph)]
    for i in range(3):
        layers.append((disc(48 + (i % 2) * 8, 15 + i * 8, 2.8), (60, 60, 66)))
    layers.append((disc(52, 38, 2.2), GREEN if on else (120, 120, 120)))
    return render(64, 48, layers)


def device_list(out):
    os.makedirs(out, exist_ok=True)
    for model in ("kmx2", "kmx6", "kmx8"):
        for on in (True, False):
            name = model + ("-4.png" if on else "-4off.png")
            write_png(os.path.join(out, name), 64, 48, instrument(model.upper(), on))
    write_png(os.path.join(out, "scpidevice-4.png"), 64, 48, instrument("SCPI", True))
    # A file with a row of binary digits.
    write_png(os.path.join(out, "binaryfile.png"), 48, 48, render(48, 48, [
        (polygon([(8, 2), (32, 2), (42, 12), (42, 46), (8, 46)]), DARK),
        (polygon([(9.5, 3.5), (31.4, 3.5), (40.5, 12.6), (40.5, 44.5), (9.5, 44.5)]), WHITE),
        (polygon([(31, 3), (31, 13), (41, 13)]), (180, 180, 190)),
        (text(13, 18, 0.9, "1011"), BLUE), (text(13, 27, 0.9, "0110"), BLUE), (text(13, 36, 0.9, "1101"), BLUE),
    ]))
    gradient(os.path.join(out, "background_ovk_green.png"), 8, 160, (200, 236, 200), (120, 190, 130))
    gradient(os.path.join(out, "background_ovk_grey.png"), 8, 160, (236, 236, 240), (180, 182, 190))
    gradient(os.path.join(out, "background_ovk_orange.png"), 8, 160, (255, 226, 180), (240, 160, 70))
    # The maker's mark: three bars and the letters.
    write_png(os.path.join(out, "ovklogo.png"), 120, 32, render(120, 32, [
        (rounded(2, 18, 10, 30, 1.5), BLUE), (rounded(13, 10, 21, 30, 1.5), BLUE), (rounded(24, 2, 32, 30, 1.5), BLUE),
        (text(40, 3, 3.7, "OVK"), BLUE),
    ]))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    toolbar(os.path.join(here, "toolbar"))
    device_list(os.path.join(here, "kmxlistbox"))
