#!/usr/bin/python3
"""Writes the pictures of the streamed-compression tests: python3 make_streamed_pictures.py FOLDER.

One 1200 x 900 RGB picture in every layout whose rows reach the compressor while
the file is still loading, and once as a 32-bit BMP, whose bitmap is compressed
only after loading (it needs converting to 24 bits first):

reference.bmp: 32-bit BI_RGB, bottom-up.
plain.png: 8-bit RGB written by Pillow (IDAT chunks of 64 KB, filters chosen per row).
interlaced.png: 8-bit RGB, Adam7, written here with the Paeth filter on every row.
bottom_up.bmp: 24-bit, bottom-up (Pillow). top_down.bmp: 24-bit, negative height.
bottom_up.tga, top_down.tga: Targa type 2, 24 bits.
rle_bottom_up.tga, rle_top_down.tga: Targa type 10, runs where pixels repeat.
rle.pcx: 3 planes of 8 bits, run-length encoded (Pillow).
bad_crc.png: plain.png with the CRC of an IDAT chunk in the middle spoilt.
"""
import os
import struct
import sys
import zlib

import numpy
from PIL import Image

from fixture_picture import base_rgb

WIDTH, HEIGHT = 1200, 900


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def paeth_filtered(rows):
    """Each row of bytes (height x bytes) with the Paeth filter, distance 3."""
    out = bytearray()
    prior = numpy.zeros(rows.shape[1], dtype=numpy.int32)
    for row in rows.astype(numpy.int32):
        left = numpy.concatenate([numpy.zeros(3, dtype=numpy.int32), row[:-3]])
        upper_left = numpy.concatenate([numpy.zeros(3, dtype=numpy.int32), prior[:-3]])
        estimate = left + prior - upper_left
        to_left, to_up, to_upper_left = abs(estimate - left), abs(estimate - prior), abs(estimate - upper_left)
        predictor = numpy.where((to_left <= to_up) & (to_left <= to_upper_left), left,
                                numpy.where(to_up <= to_upper_left, prior, upper_left))
        out.append(4)
        out += ((row - predictor) & 255).astype(numpy.uint8).tobytes()
        prior = row
    return bytes(out)


def interlaced_png(pixels):
    passes = [(0, 0, 8, 8), (0, 4, 8, 8), (4, 0, 8, 4), (0, 2, 4, 4), (2, 0, 4, 2), (0, 1, 2, 2), (1, 0, 2, 1)]
    raw = b""
    for start_row, start_column, row_step, column_step in passes:
        sub = pixels[start_row::row_step, start_column::column_step]
        if sub.size:
            raw += paeth_filtered(sub.reshape(sub.shape[0], -1))
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 2, 0, 0, 1)
    data = zlib.compress(raw, 6)
    idat = b"".join(chunk(b"IDAT", data[at:at + 100000]) for at in range(0, len(data), 100000))
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + idat + chunk(b"IEND", b"")


def bmp(pixels, bits, top_down):
    height, width = pixels.shape[:2]
    bgr = pixels[:, :, ::-1]
    if bits == 32:
        bgr = numpy.concatenate([bgr, numpy.full((height, width, 1), 255, dtype=numpy.uint8)], axis=2)
    rows = bgr.reshape(height, -1)
    padding = (-rows.shape[1]) % 4
    rows = numpy.concatenate([rows, numpy.zeros((height, padding), dtype=numpy.uint8)], axis=1)
    if not top_down:
        rows = rows[::-1]
    data = rows.tobytes()
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0, len(data),
                       2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(data), 0, 0, 14 + len(info)) + info + data


def targa(pixels, top_down, run_length):
    height, width = pixels.shape[:2]
    bgr = pixels[:, :, ::-1]
    rows = bgr if top_down else bgr[::-1]
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if run_length else 2, 0, 0, 0, 0, 0, width, height, 24,
                         0x20 if top_down else 0)
    if not run_length:
        return header + rows.tobytes()
    out = bytearray(header)
    for row in rows:
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 128 and (row[x + run] == row[x]).all():
                run += 1
            if run > 1:
                out.append(0x80 | (run - 1))
                out += row[x].tobytes()
            else:
                literal = 1
                while x + literal < width and literal < 128 and not (row[x + literal] == row[x + literal - 1]).all():
                    literal += 1
                out.append(literal - 1)
                out += row[x:x + literal].tobytes()
                run = literal
            x += run
    return bytes(out)


def spoil_middle_idat(data):
    crcs = []
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            crcs.append(at + 8 + length)
        at += 12 + length
    spoilt = bytearray(data)
    spoilt[crcs[len(crcs) // 2]] ^= 1
    return bytes(spoilt)


def main():
    folder = sys.argv[1]
    pixels = (base_rgb(WIDTH, HEIGHT) * 255).round().astype(numpy.uint8)
    # A band of repeated pixels gives the run-length layouts runs to use.
    pixels[HEIGHT // 3:HEIGHT // 3 + 40, :] = (30, 60, 90)
    picture = Image.fromarray(pixels, "RGB")

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)

    write("reference.bmp", bmp(pixels, 32, False))
    picture.save(os.path.join(folder, "plain.png"))
    write("interlaced.png", interlaced_png(pixels))
    picture.save(os.path.join(folder, "bottom_up.bmp"))
    write("top_down.bmp", bmp(pixels, 24, True))
    write("bottom_up.tga", targa(pixels, False, False))
    write("top_down.tga", targa(pixels, True, False))
    write("rle_bottom_up.tga", targa(pixels, False, True))
    write("rle_top_down.tga", targa(pixels, True, True))
    picture.save(os.path.join(folder, "rle.pcx"))
    with open(os.path.join(folder, "plain.png"), "rb") as source:
        write("bad_crc.png", spoil_middle_idat(source.read()))


if __name__ == "__main__":
    main()
