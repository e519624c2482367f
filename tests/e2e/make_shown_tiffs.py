#!/usr/bin/python3
"""Writes TIFF pictures whose fields change how their stored pixels are shown:
python3 make_shown_tiffs.py FOLDER [WIDTH HEIGHT [corpus]].

oriented_N.tif (N = 1 to 8): the fixture picture stored as libtiff's tiffcp
writes it (LZW), its Orientation field then set to N with tiffset, so the
stored rows are the upright picture's rows, turned or mirrored as N says.
big_oriented_6.tif, big_oriented_3.tif: 1200 x 900 stored pixels, a strip per
row, Orientation 6 (turned a quarter) and 3 (half a turn, the size unchanged),
big enough for a converter to compress rows while loading.

Each NAME.tif gets NAME.refjpeg.png: ImageMagick's rendering of the file
(auto-oriented) after a baseline JPEG round trip at quality 90. With "corpus",
only the small files are written, without references (a fuzz seed corpus).
"""
import os
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

from fixture_picture import base_rgb, write_reference

IMAGEMAGICK = "/usr/bin/convert"


def run(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def rendering(path):
    """ImageMagick's view of a file as 8-bit RGB, upright."""
    with tempfile.TemporaryDirectory() as scratch:
        shown = os.path.join(scratch, "shown.png")
        run([IMAGEMAGICK, path, "-auto-orient", "-alpha", "off", "-depth", "8", "-type", "TrueColor", shown])
        with Image.open(shown) as image:
            return numpy.asarray(image.convert("RGB"))


def oriented(folder, scratch, name, width, height, orientation, options):
    """Stores the fixture picture of width x height with an Orientation field."""
    plain = os.path.join(scratch, name + "_plain.tif")
    Image.fromarray((base_rgb(width, height) * 255).round().astype(numpy.uint8), "RGB").save(plain, compression="raw")
    path = os.path.join(folder, name + ".tif")
    run(["tiffcp"] + options + [plain, path])
    run(["tiffset", "-s", "274", str(orientation), path])
    return path


def main():
    folder = sys.argv[1]
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 96
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    corpus = len(sys.argv) > 4 and sys.argv[4] == "corpus"
    written = []
    with tempfile.TemporaryDirectory() as scratch:
        for orientation in range(1, 9):
            name = f"oriented_{orientation}"
            written.append((name, oriented(folder, scratch, name, width, height, orientation, ["-c", "lzw"])))
        for orientation in (6, 3):
            name = f"big_oriented_{orientation}"
            if not corpus:
                written.append((name, oriented(folder, scratch, name, 1200, 900, orientation,
                                               ["-c", "lzw:2", "-r", "1"])))
    for name, path in written:
        if not corpus:
            write_reference(rendering(path), os.path.join(folder, name))
        print(name)


main()
