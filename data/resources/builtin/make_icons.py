#!/usr/bin/env python3
"""Draws the controller's three built-in 32 x 32 icons (warning, error, message) as PNG files
beside this script, with the drawing helpers of tools/pictures/pngdraw.py. Run it to
regenerate the checked-in pictures."""
import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "pictures"))
from pngdraw import bar, disc, draw, here, rect, triangle  # noqa: E402

WHITE = (255, 255, 255)


def main():
    out = here(__file__)
    corners = [(16, 2), (30.5, 28.5), (1.5, 28.5)]
    draw(os.path.join(out, "warning.png"), 32, 32, [
        (triangle(corners), (150, 110, 0)),
        (triangle(corners, 1.6), (250, 200, 20)),
        (bar(16, 11, 16, 19.5, 1.8), (30, 30, 30)),
        (disc(16, 24.2, 1.9), (30, 30, 30)),
    ])
    draw(os.path.join(out, "error.png"), 32, 32, [
        (disc(16, 16, 15), (160, 20, 20)),
        (disc(16, 16, 13.8), (220, 40, 40)),
        (bar(10.5, 10.5, 21.5, 21.5, 2.1), WHITE),
        (bar(21.5, 10.5, 10.5, 21.5, 2.1), WHITE),
    ])
    draw(os.path.join(out, "message.png"), 32, 32, [
        (disc(16, 16, 15), (20, 70, 160)),
        (disc(16, 16, 13.8), (40, 110, 220)),
        (disc(16, 9.3, 2.2), WHITE),
        (rect(13.6, 13.5, 18.4, 23.5), WHITE),
        (rect(12.2, 22.0, 19.8, 24.4), WHITE),
        (rect(12.2, 13.5, 15.0, 15.4), WHITE),
    ])


if __name__ == "__main__":
    main()
