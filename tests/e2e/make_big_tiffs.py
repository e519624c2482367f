#!/usr/bin/python3
"""Writes the pictures of the big-TIFF conversion tests: python3 make_big_tiffs.py FOLDER.

big.bmp: a 1200 x 900 RGB picture as a 32-bit BMP (opaque alpha), which is
compressed only once loaded and brought to 24 bits.
big_rows.tif: the same pixels as libtiff writes a strip per row, LZW with
horizontal differencing.
big_bad_strip.tif: big_rows.tif with the bytes of strip 600 made an LZW code
that no table holds.
"""
import os
import subprocess
import sys

import numpy
from PIL import Image

from fixture_picture import base_rgb

WIDTH, HEIGHT, BAD_STRIP = 1200, 900, 600


def main():
    folder = sys.argv[1]
    pixels = (base_rgb(WIDTH, HEIGHT) * 255).round().astype(numpy.uint8)
    picture = Image.fromarray(pixels, "RGB")
    picture.convert("RGBA").save(os.path.join(folder, "big.bmp"))
    plain = os.path.join(folder, "big_plain.tif")
    picture.save(plain, compression="raw")
    rows = os.path.join(folder, "big_rows.tif")
    subprocess.run(["tiffcp", "-c", "lzw:2", "-r", "1", plain, rows], check=True)
    os.remove(plain)
    with Image.open(rows) as written:
        offset = written.tag_v2[273][BAD_STRIP]
        count = written.tag_v2[279][BAD_STRIP]
    data = bytearray(open(rows, "rb").read())
    # Nine bits of ones, code 511, after a clear code: far past the table's end.
    data[offset:offset + count] = b"\xff" * count
    with open(os.path.join(folder, "big_bad_strip.tif"), "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
