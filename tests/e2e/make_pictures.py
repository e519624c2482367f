#!/usr/bin/python3
"""Writes test pictures: python3 make_pictures.py FOLDER.

Each picture has gradients and shapes so that a wrong row order, palette or
channel order shows in a comparison. Pillow writes the 1, 8, 24 and 32-bit
files; the 4-bit and RLE8 files, which Pillow cannot write, are laid out here.
"""
import struct
import sys

from PIL import Image, ImageDraw

folder = sys.argv[1]
width, height = 96, 64


def base_rgb():
    picture = Image.new("RGB", (width, height))
    pixels = picture.load()
    for y in range(height):
        for x in range(width):
            pixels[x, y] = (x * 255 // (width - 1), y * 255 // (height - 1), 128)
    draw = ImageDraw.Draw(picture)
    draw.rectangle([8, 8, 40, 30], fill=(250, 20, 20))
    draw.ellipse([50, 20, 90, 60], fill=(20, 20, 240))
    return picture


def palette_entries(indexed, count):
    flat = indexed.getpalette()[: 3 * count]
    flat += [0] * (3 * count - len(flat))
    return b"".join(bytes((flat[3 * i + 2], flat[3 * i + 1], flat[3 * i], 0)) for i in range(count))


def write_bmp(path, bits, compression, palette, pixel_bytes):
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression,
                       len(pixel_bytes), 2835, 2835, len(palette) // 4, 0)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixel_bytes), 0, 0, offset)
    with open(path, "wb") as out:
        out.write(header + info + palette + pixel_bytes)


def bottom_up_rows(indexed):
    pixels = indexed.load()
    return [[pixels[x, y] for x in range(width)] for y in reversed(range(height))]


def four_bit_rows(indexed):
    data = b""
    for row in bottom_up_rows(indexed):
        packed = bytes((row[i] << 4) | row[i + 1] for i in range(0, width, 2))
        data += packed + b"\0" * (-len(packed) % 4)
    return data


def rle8_rows(indexed):
    data = b""
    for row in bottom_up_rows(indexed):
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 3 or width - x < 3:
                data += bytes((run, row[x]))
                x += run
            else:
                # An absolute run of literal pixels, padded to a word.
                literal = min(width - x, 255)
                end = x + 3
                while end < x + literal and not (end + 2 < width and row[end] == row[end + 1] == row[end + 2]):
                    end += 1
                chunk = row[x:end]
                data += bytes((0, len(chunk))) + bytes(chunk) + (b"\0" if len(chunk) % 2 else b"")
                x = end
        data += b"\0\0"
    return data + b"\0\1"


rgb = base_rgb()
rgb.save(f"{folder}/rgb24.bmp")
rgb.convert("RGBA").save(f"{folder}/rgb32.bmp")
pal8 = rgb.convert("P", palette=Image.ADAPTIVE, colors=256)
pal8.save(f"{folder}/pal8.bmp")
rgb.convert("L").point(lambda v: 255 if v > 110 else 0).convert("1").save(f"{folder}/mono1.bmp")
pal4 = rgb.convert("P", palette=Image.ADAPTIVE, colors=16)
write_bmp(f"{folder}/pal4.bmp", 4, 0, palette_entries(pal4, 16), four_bit_rows(pal4))
write_bmp(f"{folder}/rle8.bmp", 8, 1, palette_entries(pal8, 256), rle8_rows(pal8))
# The reference each converted file is compared with.
for name in ("rgb24", "rgb32", "pal8", "mono1", "pal4", "rle8"):
    Image.open(f"{folder}/{name}.bmp").convert("RGB").save(f"{folder}/{name}.ref.png")
