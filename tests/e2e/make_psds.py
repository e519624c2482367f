#!/usr/bin/python3
"""Writes PSD test pictures of every colour mode, raw and run-length, with an
alpha channel, 16-bit and in the large-document form:
python3 make_psds.py FOLDER [WIDTH HEIGHT [corpus]].

The files are laid out here from the published format (header, colour mode
data, image resources, layer and mask information, merged image data), since no
Debian tool writes every mode. Each NAME.psd gets NAME.refjpeg.png: an
independent decode after a baseline JPEG round trip at quality 90, as a
converted file is made. The decode is Pillow's for the 8-bit grey,
indexed and RGB modes, ImageMagick's for 1-bit and 16-bit pictures and large documents, the
converter's plain colour formulas for CMYK, multichannel (its inks as CMYK, or
its first channel as grey) and duotone, whose display
conversions differ between programs, and the CIE and sRGB formulas
(fixture_picture.lab_to_rgb) for L*a*b*.

With "corpus", small files without references are written (a fuzz seed corpus).
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

from fixture_picture import base_rgb, grey_of, lab_to_rgb, write_reference


def packbits(row):
    """PackBits of one row: runs of 3 or more repeat, the rest literals."""
    out = bytearray()
    index = 0
    literal = bytearray()

    def flush():
        while literal:
            piece = literal[:128]
            out.append(len(piece) - 1)
            out.extend(piece)
            del literal[:128]

    while index < len(row):
        run = 1
        while index + run < len(row) and run < 128 and row[index + run] == row[index]:
            run += 1
        if run >= 3:
            flush()
            out.append(257 - run)
            out.append(row[index])
            index += run
        else:
            literal.extend(row[index:index + run])
            index += run
    flush()
    return bytes(out)


def plane_rows(plane, depth):
    """The stored rows of one channel plane (height, width) of sample values."""
    height, width = plane.shape
    if depth == 16:
        return [plane[y].astype(">u2").tobytes() for y in range(height)]
    if depth == 8:
        return [plane[y].astype(numpy.uint8).tobytes() for y in range(height)]
    return [numpy.packbits(plane[y].astype(numpy.uint8)).tobytes() for y in range(height)]


def write_psd(path, planes, depth, mode, compression, colour_data=b"", version=1, layers=b""):
    height, width = planes[0].shape
    out = bytearray(b"8BPS" + struct.pack(">H", version) + b"\0" * 6)
    out += struct.pack(">HIIHH", len(planes), height, width, depth, mode)
    out += struct.pack(">I", len(colour_data)) + colour_data
    # One resolution resource, which the reader passes over.
    resource = b"8BIM" + struct.pack(">H", 1005) + b"\0\0" + struct.pack(">I", 16)
    resource += struct.pack(">IHHIHH", 72 << 16, 1, 1, 72 << 16, 1, 1)
    out += struct.pack(">I", len(resource)) + resource
    out += struct.pack(">Q" if version == 2 else ">I", len(layers)) + layers
    rows = [row for plane in planes for row in plane_rows(plane, depth)]
    out += struct.pack(">H", compression)
    if compression == 1:
        packed = [packbits(row) for row in rows]
        count_format = ">I" if version == 2 else ">H"
        out += b"".join(struct.pack(count_format, len(row)) for row in packed)
        out += b"".join(packed)
    else:
        out += b"".join(rows)
    with open(path, "wb") as handle:
        handle.write(out)


def palette_for():
    steps = 6
    colours = [(r, g, b) for r in range(steps) for g in range(steps) for b in range(steps)]
    colours = [tuple(int(v * 255 / (steps - 1)) for v in c) for c in colours]
    colours += [(0, 0, 0)] * (256 - len(colours))
    order = sorted(range(256), key=lambda i: (i * 37) % 256)
    return [colours[i] for i in order]


def psd_lab_to_rgb(l_stored, a_stored, b_stored):
    """The CIE colours of stored 0..255 L* and 128-offset a*, b*."""
    return lab_to_rgb(l_stored / 2.55, a_stored - 128.0, b_stored - 128.0)


def variants(width, height):
    """name -> (planes, depth, mode, compression, colour data, version, layers, reference kind, formula)."""
    rgb = base_rgb(width, height)
    grey = grey_of(rgb)
    y, x = numpy.mgrid[0:height, 0:width]
    alpha = (x + 2 * y) / (width + 2 * height)
    eight = [numpy.rint(rgb[..., i] * 255).astype(numpy.int64) for i in range(3)]
    sixteen = [numpy.rint(rgb[..., i] * 65535).astype(numpy.int64) for i in range(3)]
    grey8 = numpy.rint(grey * 255).astype(numpy.int64)
    bits = (grey < 0.45).astype(numpy.int64)  # 1 is black
    palette = palette_for()
    table = numpy.array(palette, dtype=numpy.float64) / 255.0
    indexes = ((rgb[:, :, None, :] - table[None, None, :216, :]) ** 2).sum(axis=3).argmin(axis=2).astype(numpy.int64)
    indexed_data = bytes([c[0] for c in palette] + [c[1] for c in palette] + [c[2] for c in palette])
    cmy = 1 - rgb
    k = cmy.min(axis=2) * 0.6
    inks = [numpy.rint((plane) * 255).astype(numpy.int64) for plane in (cmy[..., 0] - k, cmy[..., 1] - k, cmy[..., 2] - k, k)]
    stored_cmyk = [255 - ink for ink in inks]
    lab = [numpy.rint(255 * (0.15 + 0.8 * grey)).astype(numpy.int64),
           numpy.rint(128 + 60 * (rgb[..., 0] - rgb[..., 1])).astype(numpy.int64),
           numpy.rint(128 + 60 * (rgb[..., 1] - rgb[..., 2])).astype(numpy.int64)]
    lab16 = [numpy.rint(65535 * (0.15 + 0.8 * grey)).astype(numpy.int64),
             numpy.rint(32768 + 256 * 60 * (rgb[..., 0] - rgb[..., 1])).astype(numpy.int64),
             numpy.rint(32768 + 256 * 60 * (rgb[..., 1] - rgb[..., 2])).astype(numpy.int64)]
    layers = b"\0" * 8  # empty layer info and empty global mask info

    def cmyk_formula():
        c, m, ye, kk = inks
        return numpy.stack([numpy.clip(v * kk // 255 - v - kk + 255, 0, 255) for v in (c, m, ye)], axis=2)

    grey_rgb = numpy.repeat(grey8[:, :, None], 3, axis=2)
    return {
        "bitmap1_raw": ([bits], 1, 0, 0, b"", 1, b"", "magick", None),
        "bitmap1_rle": ([bits], 1, 0, 1, b"", 1, layers, "magick", None),
        "grey8_raw": ([grey8], 8, 1, 0, b"", 1, b"", "pillow", None),
        "grey8_rle": ([grey8], 8, 1, 1, b"", 1, layers, "pillow", None),
        "grey16_rle": ([numpy.rint(grey * 65535).astype(numpy.int64)], 16, 1, 1, b"", 1, b"", "magick", None),
        "indexed8_raw": ([indexes], 8, 2, 0, indexed_data, 1, b"", "pillow", None),
        "indexed8_rle": ([indexes], 8, 2, 1, indexed_data, 1, layers, "pillow", None),
        "rgb8_raw": (eight, 8, 3, 0, b"", 1, b"", "pillow", None),
        "rgb8_rle": (eight, 8, 3, 1, b"", 1, layers, "pillow", None),
        "rgba8_rle": (eight + [numpy.rint(alpha * 255).astype(numpy.int64)], 8, 3, 1, b"", 1, b"", "pillow", None),
        "rgb8_five_channels_raw": (eight + [grey8, 255 - grey8], 8, 3, 0, b"", 1, b"", "formula",
                                   numpy.stack(eight, axis=2)),
        "rgb16_raw": (sixteen, 16, 3, 0, b"", 1, b"", "magick", None),
        "rgb16_rle": (sixteen, 16, 3, 1, b"", 1, layers, "magick", None),
        "cmyk8_raw": (stored_cmyk, 8, 4, 0, b"", 1, b"", "formula", cmyk_formula()),
        "cmyk8_rle": (stored_cmyk, 8, 4, 1, b"", 1, b"", "formula", cmyk_formula()),
        # Multichannel: ink channels. Fewer than four show the first as grey (as
        # Pillow shows every multichannel document); four or more are CMYK inks.
        "multichannel8_rle": (eight, 8, 7, 1, b"", 1, b"", "formula", numpy.repeat(eight[0][:, :, None], 3, axis=2)),
        "multichannel8_two_channels_raw": ([grey8, eight[0]], 8, 7, 0, b"", 1, b"", "formula", grey_rgb),
        "multichannel8_four_inks_rle": (stored_cmyk, 8, 7, 1, b"", 1, b"", "formula", cmyk_formula()),
        "multichannel8_five_channels_raw": (stored_cmyk + [grey8], 8, 7, 0, b"", 1, b"", "formula", cmyk_formula()),
        "duotone8_raw": ([grey8], 8, 8, 0, bytes(range(100)), 1, b"", "formula", grey_rgb),
        "lab8_rle": (lab, 8, 9, 1, b"", 1, b"", "formula", psd_lab_to_rgb(*lab)),
        "lab16_raw": (lab16, 16, 9, 0, b"", 1, b"", "formula",
                      lab_to_rgb(lab16[0] / 655.35, (lab16[1] - 32768) / 256.0, (lab16[2] - 32768) / 256.0)),
        "large_document_rgb8_rle": (eight, 8, 3, 1, b"", 2, b"", "magick", None),
    }


def reference_rgb(path, kind, formula):
    if kind == "formula":
        return formula
    if kind == "magick":
        with tempfile.TemporaryDirectory() as folder:
            decoded = os.path.join(folder, "decoded.png")
            subprocess.run(["/usr/bin/convert", path + "[0]", "-depth", "8", decoded], check=True)
            with Image.open(decoded) as image:
                return numpy.asarray(image.convert("RGB"))
    with Image.open(path) as image:
        image.load()
        return numpy.asarray(image.convert("RGB"))


def main():
    folder = sys.argv[1]
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 96
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    corpus = len(sys.argv) > 4 and sys.argv[4] == "corpus"
    for name, (planes, depth, mode, compression, colour_data, version, layers, kind, formula) in \
            variants(width, height).items():
        path = os.path.join(folder, name + ".psd")
        write_psd(path, planes, depth, mode, compression, colour_data, version, layers)
        if not corpus:
            write_reference(reference_rgb(path, kind, formula), os.path.join(folder, name))
        print(name)


if __name__ == "__main__":
    main()
