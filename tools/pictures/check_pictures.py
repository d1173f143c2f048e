#!/usr/bin/env python3
"""Checks that the drawing scripts still draw the checked-in pictures: runs every script on a
copy of its folders in a temporary directory and compares each picture it draws with the
checked-in file, pixel by pixel (the compressed bytes may differ between zlib versions).
Usage: check_pictures.py <source root>. Exit status 1 names every picture that differs."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SCRIPTS = [
    "data/resources/builtin/make_icons.py",
    "data/resources/draw_pictures.py",
    "data/resources/draw_scripteditor.py",
    "plugin/framework/icons/make_icons.py",
    "plugin/curves/icons/make_icons.py",
]
MODULE = "tools/pictures/pngdraw.py"


def pixels(path):
    """(width, height, colour type, raw scan lines) of a PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG file")
    at, header, idat = 8, None, b""
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    return header, zlib.decompress(idat)


def main(root):
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for rel in SCRIPTS + [MODULE]:
            os.makedirs(os.path.dirname(os.path.join(tmp, rel)), exist_ok=True)
            shutil.copy(os.path.join(root, rel), os.path.join(tmp, rel))
        # The folders the scripts draw into (some draw beside other plug-ins' sources).
        for top in ("data", "plugin"):
            for dirpath, _, files in os.walk(os.path.join(root, top)):
                if any(f.endswith(".png") for f in files):
                    os.makedirs(os.path.join(tmp, os.path.relpath(dirpath, root)), exist_ok=True)
        for rel in SCRIPTS:
            run = subprocess.run([sys.executable, os.path.join(tmp, rel)], cwd=tmp, capture_output=True, text=True)
            if run.returncode != 0:
                failures.append("%s failed:\n%s" % (rel, run.stderr))
        drawn = 0
        for dirpath, _, files in os.walk(tmp):
            for name in sorted(files):
                if not name.endswith(".png"):
                    continue
                drawn += 1
                rel = os.path.relpath(os.path.join(dirpath, name), tmp)
                checked_in = os.path.join(root, rel)
                if not os.path.exists(checked_in):
                    failures.append(rel + ": drawn, but not checked in")
                elif pixels(checked_in) != pixels(os.path.join(dirpath, name)):
                    failures.append(rel + ": the checked-in picture differs from what its script draws")
        if drawn == 0:
            failures.append("no script drew anything")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: check_pictures.py <source root>")
    sys.exit(main(sys.argv[1]))
