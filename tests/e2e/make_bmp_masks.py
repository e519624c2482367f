#!/usr/bin/python3
"""Writes Windows bitmaps of 16 and 32-bit pixels with colour masks other than
5-5-5, 5-6-5 and 8-8-8, and bitmaps whose pixel data start past a gap after
the palette: python3 make_bmp_masks.py FOLDER [WIDTH HEIGHT].

The files are laid out here from the published format (no Debian tool writes
such masks). Each NAME.bmp gets NAME.refjpeg.png: an independent decode of the
file after a baseline JPEG round trip at quality 90, as a converted file is
made. The decode is ImageMagick's, except for masks of fewer than 5 or of 6
bits, which ImageMagick widens by shifting alone (3 in 2 bits shows as 191, not
255; 6-bit fields come out up to 3 off): those take the plain formula, each
field's value x 255 / its largest value. One line per file is printed.
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

from fixture_picture import base_rgb, write_reference

# name -> (bits per pixel, red, green, blue, alpha masks, header size)
MASKED = {
    "mask16_r2g3b1": (16, 0x0030, 0x000E, 0x0001, 0, 40),
    "mask16_a4r4g4b4": (16, 0x0F00, 0x00F0, 0x000F, 0xF000, 108),
    "mask16_r5g5b5a1": (16, 0xF800, 0x07C0, 0x003E, 0x0001, 124),
    "mask16_r6g5b5": (16, 0xFC00, 0x03E0, 0x001F, 0, 40),
    "mask32_r10g10b10": (32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0, 40),
    "mask32_b10g11r11": (32, 0x000007FF, 0x003FF800, 0xFFC00000, 0, 124),
    "mask32_r16g16": (32, 0xFFFF0000, 0x0000FFFF, 0, 0, 108),
}


def field(values, mask):
    """Floating-point 0..1 values stored in the bits of a mask."""
    if mask == 0:
        return numpy.zeros(values.shape, dtype=numpy.uint64)
    shift = (mask & -mask).bit_length() - 1
    largest = mask >> shift
    return numpy.rint(values * largest).astype(numpy.uint64) << numpy.uint64(shift)


def info_header(size, width, height, bits, compression, image_bytes, colours, masks):
    info = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, image_bytes, 2835, 2835, colours, 0)
    if size >= 52:
        info += struct.pack("<III", *masks[:3])
    if size >= 56:
        info += struct.pack("<I", masks[3])
    if size >= 108:
        info += struct.pack("<I", 0x73524742) + bytes(36 + 12)  # 'sRGB', endpoints, gamma
    if size >= 124:
        info += struct.pack("<IIII", 4, 0, 0, 0)
    return info


def write_file(path, info, after_info, gap, pixel_bytes):
    offset = 14 + len(info) + len(after_info) + len(gap)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixel_bytes), 0, 0, offset)
    with open(path, "wb") as out:
        out.write(header + info + after_info + gap + pixel_bytes)


def scaled_fields(words, masks):
    """The plain decode of masked words: each field x 255 / its largest value, rounded."""
    planes = []
    for mask in masks[:3]:
        if mask == 0:
            planes.append(numpy.zeros(words.shape))
            continue
        shift = (mask & -mask).bit_length() - 1
        largest = mask >> shift
        planes.append(numpy.rint(((words & numpy.uint64(mask)) >> numpy.uint64(shift)) * 255.0 / largest))
    return numpy.stack(planes, axis=2)


def masked_bmp(path, width, height, bits, masks, header_size):
    """Writes the file; gives its plain decode."""
    rgb = base_rgb(width, height)
    y, x = numpy.mgrid[0:height, 0:width]
    alpha = 0.2 + 0.8 * (x + y) / (width + height)
    words = field(rgb[..., 0], masks[0]) | field(rgb[..., 1], masks[1]) | field(rgb[..., 2], masks[2])
    words |= field(alpha, masks[3])
    rows = []
    for row in words[::-1]:  # bottom row first
        data = row.astype("<u2" if bits == 16 else "<u4").tobytes()
        rows.append(data + bytes(-len(data) % 4))
    pixel_bytes = b"".join(rows)
    compression = 3
    info = info_header(header_size, width, height, bits, compression, len(pixel_bytes), 0, masks)
    after = b"".join(struct.pack("<I", m) for m in masks[:3]) if header_size == 40 else b""
    write_file(path, info, after, b"", pixel_bytes)
    return scaled_fields(words, masks)


def gapped_bmp(path, width, height, bits):
    """Palette (8 bits) or true-colour (24 bits) pixels after a gap of bytes
    that are not pixels."""
    rgb = numpy.rint(base_rgb(width, height) * 255).astype(numpy.uint8)
    palette = b""
    if bits == 8:
        indexed = Image.fromarray(rgb, "RGB").convert("P", palette=Image.ADAPTIVE, colors=256)
        flat = indexed.getpalette()[:768]
        flat += [0] * (768 - len(flat))
        palette = b"".join(bytes((flat[3 * i + 2], flat[3 * i + 1], flat[3 * i], 0)) for i in range(256))
        rows = numpy.asarray(indexed)
    else:
        rows = rgb[..., ::-1]
    data = b""
    for row in rows[::-1]:
        packed = row.tobytes()
        data += packed + bytes(-len(packed) % 4)
    info = info_header(40, width, height, bits, 0, len(data), 256 if bits == 8 else 0, (0, 0, 0, 0))
    write_file(path, info, palette, bytes([0xA5, 0x5A]) * 77, data)


def main():
    folder = sys.argv[1]
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 96
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    made = []
    formulas = {}
    for name, (bits, red, green, blue, alpha, header_size) in MASKED.items():
        masks = (red, green, blue, alpha)
        plain = masked_bmp(os.path.join(folder, name + ".bmp"), width, height, bits, masks, header_size)
        widths = [bin(mask).count("1") for mask in masks[:3] if mask]
        if min(widths) < 5 or 6 in widths:
            formulas[name] = plain
        made.append(name)
    for bits in (8, 24):
        name = f"gap{bits}"
        gapped_bmp(os.path.join(folder, name + ".bmp"), width, height, bits)
        made.append(name)
    for name in made:
        if name in formulas:
            write_reference(formulas[name], os.path.join(folder, name))
            print(name)
            continue
        with tempfile.TemporaryDirectory() as scratch:
            decoded = os.path.join(scratch, "decoded.png")
            subprocess.run(["/usr/bin/convert", os.path.join(folder, name + ".bmp"), "-alpha", "off",
                            "-depth", "8", "-type", "TrueColor", decoded], check=True)
            with Image.open(decoded) as image:
                write_reference(numpy.asarray(image.convert("RGB")), os.path.join(folder, name))
        print(name)


main()
