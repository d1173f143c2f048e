#!/usr/bin/env python3
"""Draws the plot, harmonics and display plug-ins' tool pictures (22 x 22) and their package
pictures (48 x 48) with the drawing helpers of tools/pictures/pngdraw.py. Run it to
regenerate the checked-in pictures (paths relative to this script's folder):
  saveimage.png viewmag.png viewmag-.png viewmag+.png viewmagfit.png follow_right.png
  ../../readout/icons/pause.png
  ../package/pixmap.png ../../orders/package/pixmap.png ../../readout/package/pixmap.png
"""
import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "pictures"))
from pngdraw import bar, disc, draw, here, rect, wave  # noqa: E402

WHITE = (255, 255, 255)
BLUE = (40, 100, 190)
DARK = (40, 60, 90)
GREEN = (40, 150, 60)
ORANGE = (230, 130, 40)
GREY = (150, 160, 175)


# Dark strokes get a light rim so that they stand out on a dark tool bar as well as on a
# light one.
RIM = (235, 235, 235)
EDGE = 1.0


def lens(extra):
    """A magnifying glass with `extra` layers inside its lens."""
    return [(disc(9, 9, 7 + EDGE), RIM), (bar(13.5, 13.5, 19, 19, 1.8 + EDGE), RIM),
            (disc(9, 9, 7), DARK), (disc(9, 9, 5.2), WHITE)] + extra + [(bar(13.5, 13.5, 19, 19, 1.8), DARK)]


def main():
    out = here(__file__)

    def tool(name, layers):
        draw(os.path.join(out, name), 22, 22, layers)

    def package(name, layers):
        draw(os.path.join(out, name), 48, 48, layers)

    tool("viewmag.png", lens([]))
    tool("viewmag-.png", lens([(bar(6, 9, 12, 9, 1.2), BLUE)]))
    tool("viewmag+.png", lens([(bar(6, 9, 12, 9, 1.2), BLUE), (bar(9, 6, 9, 12, 1.2), BLUE)]))
    tool("viewmagfit.png", lens([(rect(6, 6.5, 12, 11.5), BLUE), (rect(7.2, 7.7, 10.8, 10.3), WHITE)]))
    tool("follow_right.png", [
        (bar(3, 11, 15, 11, 1.6), BLUE),
        (bar(16, 11, 10.5, 5.5, 1.6), BLUE),
        (bar(16, 11, 10.5, 16.5, 1.6), BLUE),
        (rect(18.5 - EDGE, 3 - EDGE, 20.5 + EDGE, 19 + EDGE), RIM),
        (rect(18.5, 3, 20.5, 19), DARK),
    ])
    tool("saveimage.png", [
        (rect(2, 4, 20, 18), DARK), (rect(3.5, 5.5, 18.5, 16.5), WHITE),
        (bar(4.5, 15, 9, 9, 1.1), GREEN), (bar(9, 9, 12.5, 12.5, 1.1), GREEN), (bar(12.5, 12.5, 17.5, 7, 1.1), GREEN),
    ])
    tool("../../readout/icons/pause.png", [
        (rect(5.5 - EDGE, 4 - EDGE, 8.8 + EDGE, 18 + EDGE), RIM), (rect(13.2 - EDGE, 4 - EDGE, 16.5 + EDGE, 18 + EDGE), RIM),
        (rect(5.5, 4, 8.8, 18), DARK), (rect(13.2, 4, 16.5, 18), DARK)])

    # The plot: a framed chart with axes and a curve.
    package("../package/pixmap.png", [
        (rect(3, 5, 45, 43), DARK), (rect(5, 7, 43, 41), WHITE),
        (rect(9, 10, 10.2, 37), GREY), (rect(9, 36, 40, 37.2), GREY),
        (wave(11, 40, 23, 9, 20, 1.4), GREEN),
    ])
    # The harmonics: falling bars over a base line.
    bars = [(rect(3, 5, 45, 43), DARK), (rect(5, 7, 43, 41), WHITE), (rect(8, 37, 40, 38.2), GREY)]
    for i, h in enumerate((26, 9, 16, 5, 11, 3, 7)):
        x = 9 + i * 4.4
        bars.append((rect(x, 37 - h, x + 3, 37), BLUE))
    package("../../orders/package/pixmap.png", bars)
    # The display: lines of text in different colours.
    lines = [(rect(3, 5, 45, 43), DARK), (rect(5, 7, 43, 41), WHITE)]
    for y, w, c in ((12, 30, BLUE), (20, 22, ORANGE), (28, 34, GREEN), (35, 18, DARK)):
        lines.append((rect(9, y, 9 + w, y + 3.2), c))
    package("../../readout/package/pixmap.png", lines)


if __name__ == "__main__":
    main()
