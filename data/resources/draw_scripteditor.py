#!/usr/bin/env python3
"""Draws the script editor's pictures (scripteditor/, zipped into dist/scripteditor.rsc at
build time): nine 22 x 22 tool images and the 32 x 32 program icon "kmxsed.png", with the
drawing helpers of tools/pictures/pngdraw.py. Run it to regenerate the checked-in pictures."""
import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "pictures"))
from pngdraw import bar, disc, here, open_ring, polygon, rect, render, rounded, text, write_png  # noqa: E402

WHITE = (255, 255, 255)
DARK = (40, 40, 48)
BLUE = (31, 81, 165)
RED = (200, 40, 40)
GREEN = (40, 150, 60)
PAPER = [(polygon([(4, 1.5), (14, 1.5), (18.5, 6), (18.5, 20.5), (4, 20.5)]), DARK),
         (polygon([(5.2, 2.7), (13.5, 2.7), (17.3, 6.5), (17.3, 19.3), (5.2, 19.3)]), WHITE),
         (polygon([(13.5, 2), (13.5, 7), (18, 7)]), (180, 180, 190))]
DISK = [(rounded(2, 2, 20, 20, 2), BLUE), (rect(6, 2, 16, 8.5), WHITE), (rect(13, 3.5, 15, 7.5), BLUE),
        (rect(6, 12, 16, 20), (210, 220, 240))]


def arrow_down(colour):
    return [(bar(11, 2, 11, 13, 1.8), colour), (polygon([(4.5, 11), (17.5, 11), (11, 18.5)]), colour)]


def arrow_up(colour):
    return [(bar(11, 8, 11, 19, 1.8), colour), (polygon([(4.5, 10), (17.5, 10), (11, 2.5)]), colour)]


def main(out):
    os.makedirs(out, exist_ok=True)
    icons = {
        "quit": [(rect(3, 2, 14, 20), (120, 80, 40)), (rect(4.5, 3.5, 12.5, 20), (235, 220, 190)),
                 (bar(9, 11, 19, 11, 1.4), RED), (polygon([(15, 6.5), (20.5, 11), (15, 15.5)]), RED)],
        "filenew": PAPER + [(disc(11, 13, 3.4), (240, 190, 30))],
        "fileopen": [(polygon([(1.5, 5), (8, 5), (9.5, 7), (19, 7), (19, 19), (1.5, 19)]), (170, 120, 30)),
                     (polygon([(4.5, 10), (21, 10), (18, 19), (1.5, 19)]), (240, 190, 70))],
        "filesave": DISK,
        "filesaveas": DISK + [(bar(12, 17, 19.5, 9.5, 1.6), (240, 150, 30)), (disc(12, 17, 1.4), DARK)],
        # From the instrument to the computer and back.
        "download": [(rounded(2, 16, 20, 21, 1.2), DARK)] + arrow_down(GREEN),
        "upload": [(rounded(2, 16, 20, 21, 1.2), DARK)] + arrow_up(RED),
        # A cogwheel.
        "configure": [(disc(11, 11, 8.5), (90, 92, 100))] +
                     [(bar(11, 11, 11 + 9.8 * dx, 11 + 9.8 * dy, 1.9), (90, 92, 100))
                      for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (0.7, 0.7), (-0.7, 0.7), (0.7, -0.7), (-0.7, -0.7))] +
                     [(disc(11, 11, 3.5), WHITE)],
        "help": [(disc(11, 11, 9.5), BLUE), (open_ring(11, 8.3, 3.6, 1.3, 0), WHITE),
                 (rect(6.5, 8.3, 11, 13.5), BLUE), (rect(11, 11.2, 15.5, 13.5), BLUE), (bar(11, 11.5, 11, 13.6, 1.3), WHITE), (disc(11, 16.6, 1.4), WHITE)],
    }
    for name, layers in icons.items():
        write_png(os.path.join(out, name + ".png"), render(22, 22, layers))
    # The program icon: a script page with the instrument's mark.
    write_png(os.path.join(out, "kmxsed.png"), render(32, 32, [
        (polygon([(5, 2), (21, 2), (27, 8), (27, 30), (5, 30)]), DARK),
        (polygon([(6.5, 3.5), (20.4, 3.5), (25.5, 8.6), (25.5, 28.5), (6.5, 28.5)]), WHITE),
        (polygon([(20.5, 2.5), (20.5, 9), (26.5, 9)]), (180, 180, 190)),
        (bar(9.5, 12, 19, 12, 0.9), (160, 32, 240)), (bar(9.5, 16, 22, 16, 0.9), (212, 0, 64)),
        (bar(9.5, 20, 17, 20, 0.9), (0, 127, 0)),
        (text(10, 22.5, 0.75, "KMX"), BLUE),
    ]))


if __name__ == "__main__":
    main(os.path.join(here(__file__), "scripteditor"))
