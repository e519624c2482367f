#!/usr/bin/python3
"""Writes TIFF test pictures of every variant the TIFF reader handles:
python3 make_tiffs.py FOLDER [WIDTH HEIGHT [corpus]].

A plain uncompressed file is laid out here for each colour kind (photometric
interpretation, bits and samples per pixel); libtiff's tiffcp then makes the
compressed, re-stripped, re-ordered and planar variants of it. Each variant
NAME.tif gets NAME.refjpeg.png: an independent decode of the file after a
baseline JPEG round trip at quality 90, as a converted file is made. The decode
is Pillow's (over libtiff for compressed files), libtiff's own RGBA decode
(tiff2rgba) for YCbCr, and the plain colour formulas of the converter for
CMYK, and the CIE and sRGB formulas (fixture_picture.lab_to_rgb) for CIE
L*a*b*.

With "corpus", small files without references are written (a fuzz seed corpus).

Each picture has per-channel gradients, shapes and a fine texture, so a wrong
row, strip, channel or palette entry shows in a comparison.
"""
import os
import struct
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

from fixture_picture import base_rgb, grey_of, lab_to_rgb, write_reference

# Tag numbers.
WIDTH, LENGTH, BITS, COMPRESSION, PHOTOMETRIC = 256, 257, 258, 259, 262
STRIP_OFFSETS, SAMPLES, ROWS_PER_STRIP, STRIP_BYTES = 273, 277, 278, 279
PLANAR, COLOR_MAP, EXTRA_SAMPLES, SUBSAMPLING, REFERENCE = 284, 320, 338, 530, 532
SHORT, LONG, RATIONAL = 3, 4, 5


def palette_for(bits):
    """A shuffled colour cube, so a wrong entry or index scaling shows."""
    count = 1 << bits
    steps = {1: 2, 2: 2, 4: 3, 8: 6}[bits]
    colours = [(r, g, b) for r in range(steps) for g in range(steps) for b in range(steps)]
    colours = [tuple(int(v * 255 / (steps - 1)) for v in c) for c in colours][:count]
    colours += [(0, 0, 0)] * (count - len(colours))
    order = sorted(range(count), key=lambda i: (i * 37) % count)
    return [colours[i] for i in order]


def pack(values, bits, big_endian):
    """Packs a flat row of sample values as TIFF stores them."""
    order = ">" if big_endian else "<"
    values = numpy.asarray(values)
    if values.dtype.kind == "f":
        return values.astype(order + ("f4" if bits == 32 else "f8")).tobytes()
    if bits in (24, 32):
        wide = values.astype(numpy.uint64) % (1 << bits)
        whole = wide.astype(order + "u8").view(numpy.uint8).reshape(-1, 8)
        return (whole[:, 8 - bits // 8:] if big_endian else whole[:, :bits // 8]).tobytes()
    if 8 < bits < 16:
        bit_string = "".join(format(int(v) % (1 << bits), "0%db" % bits) for v in values)
        bit_string += "0" * (-len(bit_string) % 8)
        return bytes(int(bit_string[i:i + 8], 2) for i in range(0, len(bit_string), 8))
    if bits == 16:
        return (values.astype(numpy.int64) % 65536).astype(order + "u2").tobytes()
    if bits == 8:
        return (values.astype(numpy.int64) % 256).astype(numpy.uint8).tobytes()
    out = bytearray()
    per_byte = 8 // bits
    for start in range(0, len(values), per_byte):
        byte = 0
        for offset, value in enumerate(values[start:start + per_byte]):
            byte |= int(value) << (8 - bits * (offset + 1))
        out.append(byte)
    return bytes(out)


def write_tiff(path, samples, bits, photometric, extra_tags=(), big_endian=False):
    """An uncompressed, contiguous, single-strip TIFF of samples (height, width, n)."""
    height, width, count = samples.shape
    rows = b"".join(pack(samples[y].reshape(-1), bits, big_endian) for y in range(height))
    order = ">" if big_endian else "<"
    tags = {
        WIDTH: (LONG, [width]), LENGTH: (LONG, [height]), BITS: (SHORT, [bits] * count),
        COMPRESSION: (SHORT, [1]), PHOTOMETRIC: (SHORT, [photometric]), SAMPLES: (SHORT, [count]),
        ROWS_PER_STRIP: (LONG, [height]), STRIP_BYTES: (LONG, [len(rows)]), PLANAR: (SHORT, [1]),
        STRIP_OFFSETS: (LONG, [0]),
    }
    for tag, kind, values in extra_tags:
        tags[tag] = (kind, list(values))
    entries = sorted(tags.items())
    directory_size = 2 + 12 * len(entries) + 4
    data_start = 8 + directory_size
    blobs = bytearray()
    encoded = []
    sizes = {SHORT: "H", LONG: "I", RATIONAL: "II"}
    for tag, (kind, values) in entries:
        if kind == RATIONAL:
            payload = b"".join(struct.pack(order + "II", n, d) for n, d in values)
            count_field = len(values)
        else:
            payload = b"".join(struct.pack(order + sizes[kind], v) for v in values)
            count_field = len(values)
        encoded.append((tag, kind, count_field, payload))
        if len(payload) > 4:
            blobs += payload + (b"\0" if len(payload) % 2 else b"")
    pixel_offset = data_start + len(blobs)
    out = bytearray(b"MM" if big_endian else b"II")
    out += struct.pack(order + "HI", 42, 8)
    out += struct.pack(order + "H", len(entries))
    blob_offset = data_start
    for tag, kind, count_field, payload in encoded:
        if tag == STRIP_OFFSETS:
            payload = struct.pack(order + "I", pixel_offset)
        out += struct.pack(order + "HHI", tag, kind, count_field)
        if len(payload) > 4:
            out += struct.pack(order + "I", blob_offset)
            blob_offset += len(payload) + len(payload) % 2
        else:
            out += payload + b"\0" * (4 - len(payload))
    out += struct.pack(order + "I", 0)
    out += blobs + rows
    with open(path, "wb") as handle:
        handle.write(out)


def colour_kinds(width, height):
    """name -> (samples, bits, photometric, extra tags, reference kind)."""
    rgb = base_rgb(width, height)
    grey = grey_of(rgb)
    y, x = numpy.mgrid[0:height, 0:width]
    alpha = (x + 2 * y) / (width + 2 * height)
    kinds = {}

    def scaled(planes, bits):
        return numpy.stack([numpy.rint(p * ((1 << bits) - 1)) for p in planes], axis=2).astype(numpy.int64)

    kinds["rgb8"] = (scaled([rgb[..., 0], rgb[..., 1], rgb[..., 2]], 8), 8, 2, (), "pillow")
    kinds["rgba8"] = (scaled([rgb[..., 0], rgb[..., 1], rgb[..., 2], alpha], 8), 8, 2,
                      ((EXTRA_SAMPLES, SHORT, [2]),), "pillow")
    kinds["rgb16"] = (scaled([rgb[..., 0], rgb[..., 1], rgb[..., 2]], 16), 16, 2, (), "pillow")
    for bits in (8, 4, 2):
        kinds[f"grey{bits}"] = (scaled([grey], bits), bits, 1, (), "pillow")
    kinds["grey16"] = (scaled([grey], 16), 16, 1, (), "pillow")
    # Deep samples of 9 to 15 bits, packed; the reference scales them to 8 bits.
    kinds["grey12"] = (scaled([grey], 12), 12, 1, (), "scaled12")
    kinds["grey10"] = (scaled([grey], 10), 10, 1, (), "scaled10")
    kinds["rgb12"] = (scaled([rgb[..., 0], rgb[..., 1], rgb[..., 2]], 12), 12, 2, (), "scaled12")
    kinds["rgba16"] = (scaled([rgb[..., 0], rgb[..., 1], rgb[..., 2], alpha], 16), 16, 2,
                       ((EXTRA_SAMPLES, SHORT, [2]),), "scaled16")
    kinds["white8"] = (scaled([1 - grey], 8), 8, 0, (), "pillow")
    kinds["white1"] = (scaled([(grey < 0.45).astype(float)], 1), 1, 0, (), "pillow")
    for bits in (2, 4, 8):
        palette = palette_for(bits)
        table = numpy.array(palette, dtype=numpy.float64) / 255.0
        distances = ((rgb[:, :, None, :] - table[None, None, :, :]) ** 2).sum(axis=3)
        indexes = distances.argmin(axis=2)[:, :, None].astype(numpy.int64)
        colour_map = [c[0] * 257 for c in palette] + [c[1] * 257 for c in palette] + [c[2] * 257 for c in palette]
        kinds[f"palette{bits}"] = (indexes, bits, 3, ((COLOR_MAP, SHORT, colour_map),), "pillow")
    # CMYK: ink amounts, 0 for none.
    cmy = 1 - rgb
    black = cmy.min(axis=2) * 0.6
    cmyk = [cmy[..., 0] - black, cmy[..., 1] - black, cmy[..., 2] - black, black]
    kinds["cmyk8"] = (scaled(cmyk, 8), 8, 5, (), "cmyk")
    # YCbCr of the full-range kind the default reference black and white describe.
    rgb255 = rgb * 255
    luma = 0.299 * rgb255[..., 0] + 0.587 * rgb255[..., 1] + 0.114 * rgb255[..., 2]
    cb = (rgb255[..., 2] - luma) / 1.772 + 128
    cr = (rgb255[..., 0] - luma) / 1.402 + 128
    ycc = numpy.clip(numpy.rint(numpy.stack([luma, cb, cr], axis=2)), 0, 255).astype(numpy.int64)
    kinds["ycbcr8"] = (ycc, 8, 6, ((SUBSAMPLING, SHORT, [1, 1]),
                                   (REFERENCE, RATIONAL, [(0, 1), (255, 1), (128, 1), (255, 1), (128, 1), (255, 1)])),
                       "libtiff")
    # CIE L*a*b*: L* 0..255 for 0..100, a* and b* signed bytes.
    lab_l = numpy.rint(255 * (0.15 + 0.8 * grey))
    lab_a = numpy.rint(60 * (rgb[..., 0] - rgb[..., 1]))
    lab_b = numpy.rint(60 * (rgb[..., 1] - rgb[..., 2]))
    lab = numpy.stack([lab_l, lab_a % 256, lab_b % 256], axis=2).astype(numpy.int64)
    kinds["lab8"] = (lab, 8, 8, (), "lab")
    # 16-bit CIELab: L* 0..65535 for 0..100, a* and b* signed in 1/256 steps.
    lab16_l = numpy.rint(65535 * (0.15 + 0.8 * grey))
    lab16_a = numpy.rint(256 * 60 * (rgb[..., 0] - rgb[..., 1]))
    lab16_b = numpy.rint(256 * 60 * (rgb[..., 1] - rgb[..., 2]))
    lab16 = numpy.stack([lab16_l, lab16_a % 65536, lab16_b % 65536], axis=2).astype(numpy.int64)
    kinds["lab16"] = (lab16, 16, 8, (), "lab16")
    # ICCLab (photometric 9): a* and b* unsigned with 128 as zero.
    icclab = numpy.stack([lab_l, 128 + lab_a, 128 + lab_b], axis=2).astype(numpy.int64)
    kinds["icclab8"] = (icclab, 8, 9, (), "icclab")
    return kinds


# name -> (colour kind, tiffcp options). "-B"/"-L" pick the byte order.
VARIANTS = {
    "rgb8_none_ii": ("rgb8", ["-c", "none", "-L"]),
    "rgb8_none_mm": ("rgb8", ["-c", "none", "-B", "-r", "64"]),
    "rgb8_lzw_mm": ("rgb8", ["-c", "lzw", "-B"]),
    "rgb8_lzw_predictor_ii": ("rgb8", ["-c", "lzw:2", "-L"]),
    "rgb8_packbits_mm": ("rgb8", ["-c", "packbits", "-B"]),
    "rgb8_strips_of_5": ("rgb8", ["-c", "lzw:2", "-r", "5"]),
    "rgb8_planar_lzw_predictor": ("rgb8", ["-c", "lzw:2", "-p", "separate", "-r", "7"]),
    "rgba8_lzw": ("rgba8", ["-c", "lzw", "-r", "9"]),
    "rgba8_planar_packbits_mm": ("rgba8", ["-c", "packbits", "-p", "separate", "-B"]),
    "rgb16_none_mm": ("rgb16", ["-c", "none", "-B"]),
    "rgb16_lzw_predictor_ii": ("rgb16", ["-c", "lzw:2", "-L"]),
    "rgb16_lzw_predictor_mm": ("rgb16", ["-c", "lzw:2", "-B", "-r", "6"]),
    "grey8_lzw_predictor": ("grey8", ["-c", "lzw:2"]),
    "grey4_packbits": ("grey4", ["-c", "packbits"]),
    "grey2_none": ("grey2", ["-c", "none"]),
    "grey16_none_mm": ("grey16", ["-c", "none", "-B"]),
    "grey16_lzw_ii": ("grey16", ["-c", "lzw", "-L"]),
    "grey12_none_mm": ("grey12", ["-c", "none", "-B"]),
    "grey10_lzw_ii": ("grey10", ["-c", "lzw", "-L"]),
    "rgb12_packbits": ("rgb12", ["-c", "packbits", "-r", "5"]),
    "rgba16_lzw_ii": ("rgba16", ["-c", "lzw", "-L"]),
    "white8_none": ("white8", ["-c", "none"]),
    "white1_none": ("white1", ["-c", "none"]),
    "white1_fax3_msb": ("white1", ["-c", "g3:1d", "-f", "msb2lsb"]),
    "white1_fax3_lsb": ("white1", ["-c", "g3:1d", "-f", "lsb2msb", "-r", "16"]),
    "palette2_lzw": ("palette2", ["-c", "lzw"]),
    "palette4_packbits_mm": ("palette4", ["-c", "packbits", "-B"]),
    "palette8_lzw_predictor": ("palette8", ["-c", "lzw"]),
    "palette8_none_mm": ("palette8", ["-c", "none", "-B", "-r", "3"]),
    "cmyk8_none": ("cmyk8", ["-c", "none"]),
    "cmyk8_lzw_mm": ("cmyk8", ["-c", "lzw:2", "-B"]),
    "ycbcr8_none": ("ycbcr8", ["-c", "none"]),
    "lab8_none": ("lab8", ["-c", "none"]),
    "lab8_packbits_mm": ("lab8", ["-c", "packbits", "-B"]),
    "lab16_lzw_predictor_mm": ("lab16", ["-c", "lzw:2", "-B"]),
    "lab16_none_ii": ("lab16", ["-c", "none", "-L"]),
    "icclab8_lzw": ("icclab8", ["-c", "lzw"]),
}

# Modified Huffman (compression 2) comes from Pillow's libtiff writer, which
# tiffcp keeps when it only changes the fill order.
MH_VARIANTS = {"white1_mh_msb": "msb2lsb", "white1_mh_lsb": "lsb2msb"}


def run(command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def reference_rgb(path, kind, samples):
    """The independent decode of a file as 8-bit RGB (height, width, 3)."""
    if kind == "cmyk":
        c, m, y, k = [samples[..., i].astype(numpy.int64) for i in range(4)]
        return numpy.stack([numpy.clip(x * k // 255 - x - k + 255, 0, 255) for x in (c, m, y)], axis=2)
    if kind == "lab":
        return tiff_lab_to_rgb(samples)
    if kind == "lab16":
        signed = numpy.where(samples >= 32768, samples - 65536, samples).astype(numpy.float64)
        return lab_to_rgb(samples[..., 0] / 655.35, signed[..., 1] / 256, signed[..., 2] / 256)
    if kind == "icclab":
        return lab_to_rgb(samples[..., 0] / 2.55, samples[..., 1] - 128.0, samples[..., 2] - 128.0)
    if kind.startswith("scaled"):
        largest = (1 << int(kind[len("scaled"):])) - 1
        colour = numpy.rint(samples[..., :3].astype(numpy.float64) * 255 / largest).astype(numpy.int64)
        return numpy.repeat(colour, 3, axis=2) if colour.shape[2] == 1 else colour
    if kind == "libtiff":
        with tempfile.TemporaryDirectory() as folder:
            decoded = os.path.join(folder, "rgba.tif")
            run(["tiff2rgba", "-c", "none", path, decoded])
            with Image.open(decoded) as image:
                return numpy.asarray(image.convert("RGB"))
    with Image.open(path) as image:
        image.load()
        if image.mode in ("I", "I;16", "I;16B", "I;16L"):
            grey = numpy.asarray(image).astype(numpy.uint64) * 255 // 65535
            return numpy.repeat(grey[:, :, None], 3, axis=2)
        return numpy.asarray(image.convert("RGB"))


def tiff_lab_to_rgb(samples):
    """The CIE colours of 8-bit TIFF L*a*b*: L* 0..255 to 0..100, a* and b* signed bytes."""
    big_l = samples[..., 0] / 2.55
    a = numpy.where(samples[..., 1] > 127, samples[..., 1] - 256, samples[..., 1]).astype(numpy.float64)
    b = numpy.where(samples[..., 2] > 127, samples[..., 2] - 256, samples[..., 2]).astype(numpy.float64)
    return lab_to_rgb(big_l, a, b)


def main():
    folder = sys.argv[1]
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 96
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    corpus = len(sys.argv) > 4 and sys.argv[4] == "corpus"
    kinds = colour_kinds(width, height)
    with tempfile.TemporaryDirectory() as scratch:
        plain = {}
        for kind_name, (samples, bits, photometric, extra, _) in kinds.items():
            plain[kind_name] = os.path.join(scratch, kind_name + ".tif")
            write_tiff(plain[kind_name], samples, bits, photometric, extra)
        mh_source = os.path.join(scratch, "mh.tif")
        with Image.open(plain["white1"]) as image:
            image.save(mh_source, compression="tiff_ccitt")
        outputs = {}
        for name, (kind_name, options) in VARIANTS.items():
            outputs[name] = kind_name
            run(["tiffcp"] + options + [plain[kind_name], os.path.join(folder, name + ".tif")])
        for name, fill in MH_VARIANTS.items():
            outputs[name] = "white1"
            run(["tiffcp", "-f", fill, mh_source, os.path.join(folder, name + ".tif")])
        for name, kind_name in outputs.items():
            if not corpus:
                samples, _, _, _, kind = kinds[kind_name]
                path = os.path.join(folder, name + ".tif")
                write_reference(reference_rgb(path, kind, samples), os.path.join(folder, name))
            print(name)


if __name__ == "__main__":
    main()
