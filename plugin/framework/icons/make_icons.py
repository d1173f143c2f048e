#!/usr/bin/env python3
"""Draws the plug-ins' tool pictures (22 x 22) and the table plug-in's package picture
(48 x 48) with the drawing helpers of tools/pictures/pngdraw.py. Run it to regenerate the
checked-in pictures (paths relative to this script's folder):
  quit.png, add.png              plug-in framework tools (this folder)
  ../../grid/icons/follow_down.png   the table's "Scroll automatically" tool
  ../../grid/package/pixmap.png      the table plug-in's launcher picture
"""
import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "pictures"))
from pngdraw import bar, disc, draw, here, open_ring, rect  # noqa: E402

WHITE = (255, 255, 255)
RED = (196, 40, 40)
GREEN = (40, 150, 60)
BLUE = (40, 100, 190)
DARK = (40, 60, 90)


def main():
    out = here(__file__)
    draw(os.path.join(out, "quit.png"), 22, 22, [
        (open_ring(11, 12, 7, 1.5, 3.2), RED),
        (bar(11, 3, 11, 11, 1.5), RED),
    ])
    draw(os.path.join(out, "add.png"), 22, 22, [
        (disc(11, 11, 9.5), GREEN),
        (bar(11, 6, 11, 16, 1.6), WHITE),
        (bar(6, 11, 16, 11, 1.6), WHITE),
    ])
    draw(os.path.join(out, "../../grid/icons/follow_down.png"), 22, 22, [
        (bar(11, 3, 11, 15, 1.6), BLUE),
        (bar(11, 16, 5.5, 10.5, 1.6), BLUE),
        (bar(11, 16, 16.5, 10.5, 1.6), BLUE),
        (rect(3, 18.5, 19, 20.5), DARK),
    ])

    # The table: a framed sheet with a header row and a grid of cells, one row marked.
    layers = [(rect(3, 5, 45, 43), DARK), (rect(5, 7, 43, 41), WHITE), (rect(5, 7, 43, 14), BLUE)]
    for x in (17, 30):
        layers.append((rect(x, 7, x + 1.2, 41), (150, 160, 175)))
    for y in (20.5, 27, 33.5):
        layers.append((rect(5, y, 43, y + 1.2), (150, 160, 175)))
    layers.append((rect(5, 34.7, 43, 41), (250, 215, 90)))
    draw(os.path.join(out, "../../grid/package/pixmap.png"), 48, 48, layers)


if __name__ == "__main__":
    main()
