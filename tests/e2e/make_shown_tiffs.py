#!/usr/bin/python3
"""Writes TIFF pictures whose fields change how their stored pixels are shown:
python3 make_shown_tiffs.py FOLDER [WIDTH HEIGHT [corpus]].

oriented_N.tif (N = 1 to 8): the fixture picture stored as libtiff's tiffcp
writes it (LZW), its Orientation field then set to N with tiffset, so the
stored rows are the upright picture's rows, turned or mirrored as N says.
big_oriented_6.tif, big_oriented_3.tif: 1200 x 900 stored pixels, a strip per
row, Orientation 6 (turned a quarter) and 3 (half a turn, the size unchanged),
big enough for a converter to compress rows while loading.

alpha_KIND.tif: colour premultiplied by an alpha gradient (with a fully
transparent box) and marked as associated alpha (ExtraSamples 1), laid out here
plainly and rewritten by tiffcp: RGB and grey, 8 and 16 bits, contiguous and in
separate planes, either byte order.

Each NAME.tif gets NAME.refjpeg.png: ImageMagick's rendering of the file
(auto-oriented, colour divided by associated alpha, alpha then dropped) after a
baseline JPEG round trip at quality 90. ImageMagick misreads grey and alpha in
separate planes, and Pillow reads no grey with associated alpha: those files
take the rendering of their contiguous twin, which holds the same samples. With "corpus",
only the small files are written, without references (a fuzz seed corpus).
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

from fixture_picture import base_rgb, grey_of, write_reference
from make_tiffs import EXTRA_SAMPLES, SHORT, write_tiff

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


# name -> (grey, bits, tiffcp options).
ALPHA_VARIANTS = {
    "alpha_rgb8_lzw": (False, 8, ["-c", "lzw"]),
    "alpha_rgb8_planes_packbits_mm": (False, 8, ["-c", "packbits", "-p", "separate", "-B"]),
    "alpha_rgb16_none_mm": (False, 16, ["-c", "none", "-B"]),
    "alpha_rgb16_planes_ii": (False, 16, "planes"),
    "alpha_grey8_lzw": (True, 8, ["-c", "lzw"]),
    "alpha_grey8_planes_none": (True, 8, ["-c", "none", "-p", "separate"]),
    "alpha_grey16_planes_ii": (True, 16, "planes"),
    "alpha_grey16_ii": (True, 16, ["-c", "none", "-L"]),
}
# Files whose reference is the rendering of another with the same samples.
TWINS = {"alpha_grey8_planes_none": "alpha_grey8_lzw", "alpha_grey16_planes_ii": "alpha_grey16_ii"}


def write_planes(path, samples, bits, photometric):
    """Little-endian, uncompressed, one strip per plane, associated alpha: what
    tiffcp does not make of 16-bit samples."""
    height, width, count = samples.shape
    dtype = "<u2" if bits == 16 else numpy.uint8
    planes = [numpy.ascontiguousarray(samples[..., plane]).astype(dtype).tobytes() for plane in range(count)]
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [bits] * count), (259, 3, [1]),
               (262, 3, [photometric]), (273, 4, None), (277, 3, [count]), (278, 4, [height]),
               (279, 4, [len(plane) for plane in planes]), (284, 3, [2]), (EXTRA_SAMPLES, SHORT, [1])]
    directory_size = 2 + 12 * len(entries) + 4
    blobs_at = 8 + directory_size
    blob_size = 4 * 2 * count + 2 * count  # offsets, byte counts, bits per sample
    data_at = blobs_at + blob_size
    offsets = [data_at + sum(len(plane) for plane in planes[:index]) for index in range(count)]
    out = bytearray(b"II" + struct.pack("<HI", 42, 8) + struct.pack("<H", len(entries)))
    blobs = bytearray()
    for tag, kind, values in entries:
        values = offsets if values is None else values
        payload = b"".join(struct.pack("<I" if kind == 4 else "<H", value) for value in values)
        out += struct.pack("<HHI", tag, kind, len(values))
        if len(payload) > 4:
            out += struct.pack("<I", blobs_at + len(blobs))
            blobs += payload
        else:
            out += payload + bytes(4 - len(payload))
    out += struct.pack("<I", 0)
    out += blobs + bytes(blob_size - len(blobs))
    with open(path, "wb") as handle:
        handle.write(bytes(out) + b"".join(planes))


def associated(folder, scratch, name, width, height, grey, bits, options):
    """The fixture picture premultiplied by an alpha gradient, stored with
    associated alpha."""
    largest = (1 << bits) - 1
    rgb = base_rgb(width, height)
    colour = grey_of(rgb)[..., None] if grey else rgb
    y, x = numpy.mgrid[0:height, 0:width]
    alpha = 0.1 + 0.9 * (x + 2 * y) / (width + 2 * height)
    alpha[height // 4:height // 2, width // 2:width * 3 // 4] = 0
    stored_alpha = numpy.rint(alpha * largest)[..., None]
    premultiplied = numpy.rint(numpy.rint(colour * largest) * stored_alpha / largest)
    samples = numpy.concatenate([premultiplied, stored_alpha], axis=2).astype(numpy.int64)
    path = os.path.join(folder, name + ".tif")
    if options == "planes":
        write_planes(path, samples, bits, 1 if grey else 2)
        return path
    plain = os.path.join(scratch, name + "_plain.tif")
    write_tiff(plain, samples, bits, 1 if grey else 2, ((EXTRA_SAMPLES, SHORT, [1]),))
    run(["tiffcp"] + options + [plain, path])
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
        for name, (grey, bits, options) in ALPHA_VARIANTS.items():
            written.append((name, associated(folder, scratch, name, width, height, grey, bits, options)))
        for orientation in (6, 3):
            name = f"big_oriented_{orientation}"
            if not corpus:
                written.append((name, oriented(folder, scratch, name, 1200, 900, orientation,
                                               ["-c", "lzw:2", "-r", "1"])))
    for name, path in written:
        if not corpus:
            shown = os.path.join(folder, TWINS[name] + ".tif") if name in TWINS else path
            write_reference(rendering(shown), os.path.join(folder, name))
        print(name)


main()
