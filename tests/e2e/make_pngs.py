#!/usr/bin/python3
"""Writes PNG test pictures of every colour type and bit depth, plain and
Adam7-interlaced: python3 make_pngs.py FOLDER [WIDTH HEIGHT [EXTRAS]].

The files are laid out here (chunks, filters, passes) because Pillow cannot
write every depth nor interlace; Pillow then decodes each one into NAME.ref.png, and
NAME.refjpeg.png is that decode after a JPEG round trip: the independent
references a converted file is compared with. With EXTRAS set to
1 some files also carry gAMA, bKGD, tRNS and text chunks (for a fuzz corpus).

Each picture has per-channel gradients, shapes and a fine texture, so a wrong
row, column, channel, palette entry or pass placement shows in a comparison.
"""
import io
import struct
import sys
import zlib

import numpy
from PIL import Image

from fixture_picture import base_rgb, grey_of

TYPES = [(0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)), (4, (8, 16)), (6, (8, 16))]
SAMPLES = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
PASSES = [(0, 0, 8, 8), (0, 4, 8, 8), (4, 0, 8, 4), (0, 2, 4, 4), (2, 0, 4, 2), (0, 1, 2, 2), (1, 0, 2, 1)]


def samples_for(colour_type, depth, width, height):
    """The sample values of the picture, shape (height, width, samples)."""
    largest = (1 << depth) - 1
    rgb = base_rgb(width, height)
    grey = grey_of(rgb)
    if depth == 1:
        # Clear black and white regions: a picture of one bit survives JPEG best so.
        grey = (grey > 0.45).astype(numpy.float64)
    alpha = numpy.fromfunction(lambda y, x: (x + 2 * y) / (width + 2 * height), (height, width))
    if colour_type == 0:
        planes = [grey]
    elif colour_type == 2:
        planes = [rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 2]]
    elif colour_type == 4:
        planes = [grey, alpha]
    elif colour_type == 6:
        planes = [rgb[:, :, 0], rgb[:, :, 1], rgb[:, :, 2], alpha]
    else:
        return palette_indexes(rgb, depth)
    return numpy.stack([numpy.rint(plane * largest) for plane in planes], axis=2).astype(numpy.uint32)


def palette_indexes(rgb, depth):
    """Indexes into palette_for(depth), chosen by nearest colour."""
    palette = numpy.array(palette_for(depth), dtype=numpy.float64) / 255.0
    distances = ((rgb[:, :, None, :] - palette[None, None, :, :]) ** 2).sum(axis=3)
    return distances.argmin(axis=2).astype(numpy.uint32)[:, :, None]


def palette_for(depth):
    count = 1 << depth
    if depth == 1:
        return [(250, 240, 10), (10, 20, 120)]
    colours = []
    # A colour cube of the size the depth allows, in a shuffled order, so that a
    # palette read with wrong entries or wrong index scaling shows.
    steps = {2: 2, 4: 3, 8: 6}[depth]
    for r in range(steps):
        for g in range(steps):
            for b in range(steps):
                colours.append(tuple(int(v * 255 / (steps - 1)) for v in (r, g, b)))
    colours = colours[:count]
    colours += [(0, 0, 0)] * (count - len(colours))
    order = sorted(range(count), key=lambda i: (i * 37) % count)
    return [colours[i] for i in order]


def pack_row(values, depth):
    """Packs one row of samples (flat) as stored in the file."""
    if depth == 16:
        return b"".join(struct.pack(">H", int(v)) for v in values)
    if depth == 8:
        return bytes(int(v) for v in values)
    out = bytearray()
    per_byte = 8 // depth
    for start in range(0, len(values), per_byte):
        byte = 0
        for offset, value in enumerate(values[start:start + per_byte]):
            byte |= int(value) << (8 - depth * (offset + 1))
        out.append(byte)
    return bytes(out)


def paeth(left, up, upper_left):
    estimate = left + up - upper_left
    to_left, to_up, to_upper_left = abs(estimate - left), abs(estimate - up), abs(estimate - upper_left)
    if to_left <= to_up and to_left <= to_upper_left:
        return left
    return up if to_up <= to_upper_left else upper_left


def filter_row(row, prior, distance, kind):
    out = bytearray([kind])
    for index, value in enumerate(row):
        left = row[index - distance] if index >= distance else 0
        up = prior[index]
        upper_left = prior[index - distance] if index >= distance else 0
        predictor = [0, left, up, (left + up) // 2, paeth(left, up, upper_left)][kind]
        out.append((value - predictor) & 0xFF)
    return bytes(out)


def scanlines(samples, depth, interlaced):
    height, width, count = samples.shape
    distance = max(1, count * depth // 8)
    passes = PASSES if interlaced else [(0, 0, 1, 1)]
    out = bytearray()
    row_number = 0
    for start_row, start_column, row_step, column_step in passes:
        if start_row >= height or start_column >= width:
            continue
        prior = None
        for y in range(start_row, height, row_step):
            row = pack_row(samples[y, start_column::column_step, :].reshape(-1), depth)
            if prior is None:
                prior = bytes(len(row))
            out += filter_row(row, prior, distance, row_number % 5)
            row_number += 1
            prior = row
    return bytes(out)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, colour_type, depth, samples, interlaced, extras=b""):
    height, width, _ = samples.shape
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 1 if interlaced else 0)
    body = chunk(b"IHDR", header) + extras
    if colour_type == 3:
        body += chunk(b"PLTE", b"".join(bytes(entry) for entry in palette_for(depth)))
    data = zlib.compress(scanlines(samples, depth, interlaced), 6)
    # Several IDAT chunks, as encoders write them.
    piece = max(64, len(data) // 3 + 1)
    for start in range(0, len(data), piece):
        body += chunk(b"IDAT", data[start:start + piece])
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + body + chunk(b"IEND", b""))


def write_references(path, name):
    """NAME.ref.png: Pillow's decode as RGB. NAME.refjpeg.png: the same through
    baseline JPEG at quality 90 with 4:2:0 chroma, as a converted file is."""
    with Image.open(path) as image:
        image.load()
        if image.mode in ("I", "I;16", "I;16B"):
            grey = (numpy.asarray(image).astype(numpy.uint64) * 255 // 65535).astype(numpy.uint8)
            reference = Image.fromarray(grey, "L").convert("RGB")
        else:
            reference = image.convert("RGB")
    reference.save(name + ".ref.png")
    compressed = io.BytesIO()
    reference.save(compressed, "JPEG", quality=90, subsampling=2)
    compressed.seek(0)
    with Image.open(compressed) as round_trip:
        round_trip.convert("RGB").save(name + ".refjpeg.png")


def extra_chunks(colour_type, depth, index):
    """Ancillary chunks for the fuzz corpus, varied from file to file."""
    extras = chunk(b"tEXt", b"Comment\0seed file")
    if index % 3 == 0:
        extras += chunk(b"gAMA", struct.pack(">I", 45455))
    if colour_type in (0, 2) and index % 2 == 0:
        extras += chunk(b"tRNS", struct.pack(">H", 1) * (1 if colour_type == 0 else 3))
    if index % 2 == 1:
        extras += chunk(b"bKGD", struct.pack(">H", 0) * (3 if colour_type in (2, 6) else 1))
    return extras


def main():
    folder = sys.argv[1]
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 96
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    with_extras = len(sys.argv) > 4 and sys.argv[4] == "1"
    index = 0
    for colour_type, depths in TYPES:
        for depth in depths:
            samples = samples_for(colour_type, depth, width, height)
            for interlaced in (False, True):
                name = f"type{colour_type}_depth{depth}_{'interlaced' if interlaced else 'plain'}"
                path = f"{folder}/{name}.png"
                extras = extra_chunks(colour_type, depth, index) if with_extras else b""
                write_png(path, colour_type, depth, samples, interlaced, extras)
                if not with_extras:
                    write_references(path, f"{folder}/{name}")
                index += 1
                print(name)


main()
