#!/usr/bin/env python3
"""Draws the controller's own pictures as PNG files: the ten 32 x 32 tool-bar images
(toolbar/) and the pictures of the device panel and the plug-in launcher (kmxlistbox/, zipped
into dist/kmxlistbox.rsc at build time), with the drawing helpers of
tools/pictures/pngdraw.py. Run it to regenerate the checked-in pictures."""
import math
import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pictures"))
from pngdraw import bar, disc, here, polygon, rect, render, rounded, text, write_png  # noqa: E402

WHITE = (255, 255, 255)
DARK = (40, 40, 48)
BLUE = (31, 81, 165)
RED = (200, 40, 40)
GREEN = (40, 150, 60)
# Pause bars: a mid-tone that reads on a light tool bar, edged light so that it also reads on
# a dark one.
PAUSE = (74, 96, 140)
PAUSE_EDGE = (225, 230, 240)
# Lines that must read on light and dark tool bars alike.
AXIS = (128, 128, 140)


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
                       (bar(23, 9, 23, 23, 2.6), PAUSE_EDGE), (bar(28, 9, 28, 23, 2.6), PAUSE_EDGE),
                       (bar(23, 9, 23, 23, 1.6), PAUSE), (bar(28, 9, 28, 23, 1.6), PAUSE)],
        # A record mark with a lightning flash: started by an event.
        "eventrecord": [(disc(12, 18, 9), (130, 20, 20)), (disc(12, 18, 7.8), RED),
                        (polygon([(24, 2), (18, 14), (23, 14), (19, 26), (30, 11), (25, 11), (29, 2)]),
                         (240, 190, 30))],
        # A sampled sine wave.
        "sampling": [(bar(3, 28, 29, 28, 1.0), AXIS), (bar(3, 4, 3, 28, 1.0), AXIS)] +
                    [(bar(5 + i * 3, 16, 5 + i * 3, 16 - 10 * math.sin(i * 0.75), 1.1), BLUE) for i in range(9)] +
                    [(disc(5 + i * 3, 16 - 10 * math.sin(i * 0.75), 1.8), GREEN) for i in range(9)],
        "start": [(polygon([(8, 4), (28, 16), (8, 28)]), (20, 110, 40)),
                  (polygon([(10, 7.5), (24.5, 16), (10, 24.5)]), (60, 180, 80))],
        "stop": [(rounded(5, 4, 15, 28, 2.5), PAUSE_EDGE), (rounded(17, 4, 27, 28, 2.5), PAUSE_EDGE),
                 (rounded(6.5, 5.5, 13.5, 26.5, 1.5), PAUSE), (rounded(18.5, 5.5, 25.5, 26.5, 1.5), PAUSE)],
    }
    for name, layers in icons.items():
        write_png(os.path.join(out, name + ".png"), render(32, 32, layers))


def gradient(path, width, height, top, bottom):
    rows = []
    for y in range(height):
        t = y / max(1, height - 1)
        c = [round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)]
        rows.append([c[0], c[1], c[2], 255] * width)
    write_png(path, rows)


def instrument(label, on, s=1):
    body = (210, 214, 222) if on else (170, 172, 176)
    screen = (40, 90, 170) if on else (90, 96, 104)
    glyph = (240, 240, 250) if on else (190, 190, 196)
    layers = [(rounded(1 * s, 6 * s, 63 * s, 45 * s, 4 * s), (90, 92, 100)),
              (rounded(2.5 * s, 7.5 * s, 61.5 * s, 43.5 * s, 3 * s), body),
              (rect(6 * s, 11 * s, 40 * s, 33 * s), screen), (text(9 * s, 15 * s, 1.0 * s, label), glyph)]
    for i in range(3):
        layers.append((disc((48 + (i % 2) * 8) * s, (15 + i * 8) * s, 2.8 * s), (60, 60, 66)))
    layers.append((disc(52 * s, 38 * s, 2.2 * s), GREEN if on else (120, 120, 120)))
    return render(64 * s, 48 * s, layers)


def device_list(out):
    os.makedirs(out, exist_ok=True)
    for model in ("kmx2", "kmx6", "kmx8"):
        for on in (True, False):
            name = model + ("-4.png" if on else "-4off.png")
            write_png(os.path.join(out, name), instrument(model.upper(), on))
        # The device information dialog's larger picture.
        write_png(os.path.join(out, model + ".png"), instrument(model.upper(), True, 3))
    write_png(os.path.join(out, "scpidevice-4.png"), instrument("SCPI", True))
    # A file with a row of binary digits.
    write_png(os.path.join(out, "binaryfile.png"), render(48, 48, [
        (polygon([(8, 2), (32, 2), (42, 12), (42, 46), (8, 46)]), DARK),
        (polygon([(9.5, 3.5), (31.4, 3.5), (40.5, 12.6), (40.5, 44.5), (9.5, 44.5)]), WHITE),
        (polygon([(31, 3), (31, 13), (41, 13)]), (180, 180, 190)),
        (text(13, 18, 0.9, "1011"), BLUE), (text(13, 27, 0.9, "0110"), BLUE), (text(13, 36, 0.9, "1101"), BLUE),
    ]))
    gradient(os.path.join(out, "background_ovk_green.png"), 8, 160, (200, 236, 200), (120, 190, 130))
    gradient(os.path.join(out, "background_ovk_grey.png"), 8, 160, (236, 236, 240), (180, 182, 190))
    gradient(os.path.join(out, "background_ovk_orange.png"), 8, 160, (255, 226, 180), (240, 160, 70))
    # The maker's mark: three bars and the letters.
    write_png(os.path.join(out, "ovklogo.png"), render(120, 32, [
        (rounded(2, 18, 10, 30, 1.5), BLUE), (rounded(13, 10, 21, 30, 1.5), BLUE), (rounded(24, 2, 32, 30, 1.5), BLUE),
        (text(40, 3, 3.7, "OVK"), BLUE),
    ]))


if __name__ == "__main__":
    toolbar(os.path.join(here(__file__), "toolbar"))
    device_list(os.path.join(here(__file__), "kmxlistbox"))
