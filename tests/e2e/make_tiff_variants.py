#!/usr/bin/python3
"""Writes TIFF test pictures of the variants scanners, cameras and editors write:
python3 make_tiff_variants.py FOLDER [WIDTH HEIGHT [corpus]].

Deflate (with and without differencing), JPEG (YCbCr subsampled, RGB, grey,
CMYK), tiles, Group 4 and two-dimensional Group 3 fax, BigTIFF are made by
libtiff's tiffcp from plain files; 32-bit floating-point pictures are written
by Pillow; deep, signed and floating-point samples and grey or palette with
alpha by the plain writer of make_tiffs.py. Each NAME.tif gets
NAME.refjpeg.png: libtiff's own RGBA decode (tiff2rgba) after the JPEG round
trip (Pillow's, over libtiff, for 16-bit grey tiles, which tiff2rgba
misplaces), or for deep, signed and floating-point samples the stored values
scaled to 8 bits (the full range of the bits; floating point 0.0 to 1.0,
clamped), or Pillow's decode for alpha.

With "corpus", small files without references are written (a fuzz seed corpus).
"""
import os
import sys
import tempfile

import numpy
from PIL import Image

from fixture_picture import base_rgb, grey_of, write_reference
from make_tiffs import COLOR_MAP, EXTRA_SAMPLES, SHORT, colour_kinds, palette_for, reference_rgb, run, write_tiff

SAMPLE_FORMAT = 339


def deep_kinds(width, height):
    """name -> (samples, bits, photometric, extra tags, 8-bit reference or None for Pillow's)."""
    rgb = base_rgb(width, height)
    grey = grey_of(rgb)
    kinds = {}

    def grey_reference(values):
        return numpy.repeat(numpy.asarray(values)[:, :, None], 3, axis=2)

    for bits in (12, 24, 32):
        largest = (1 << bits) - 1
        values = numpy.rint(grey * largest).astype(numpy.int64)
        reference = (values.astype(object) * 255 + largest // 2) // largest
        kinds["grey%d" % bits] = (values[:, :, None], bits, 1, (), grey_reference(reference.astype(numpy.int64)))
    rgb32 = numpy.rint(rgb * 0xFFFFFFFF).astype(numpy.int64)
    kinds["rgb32"] = (rgb32, 32, 2, (), ((rgb32.astype(object) * 255 + 0x7FFFFFFF) // 0xFFFFFFFF).astype(numpy.int64))
    for bits in (8, 16):
        half = 1 << (bits - 1)
        unsigned = numpy.rint(grey * ((1 << bits) - 1)).astype(numpy.int64)
        signed = unsigned - half
        reference = (unsigned * 255 + ((1 << bits) - 1) // 2) // ((1 << bits) - 1)
        kinds["grey%ds" % bits] = (signed[:, :, None], bits, 1, ((SAMPLE_FORMAT, SHORT, [2]),),
                                   grey_reference(reference))
    # Floating point beyond 0..1 at both ends, clamped.
    stretched = (grey * 1.4 - 0.2).astype(numpy.float32)
    float_reference = numpy.rint(numpy.clip(stretched.astype(numpy.float64), 0, 1) * 255).astype(numpy.int64)
    kinds["grey32f"] = (stretched[:, :, None], 32, 1, ((SAMPLE_FORMAT, SHORT, [3]),), grey_reference(float_reference))
    rgb_float = rgb.astype(numpy.float32)
    kinds["rgb32f"] = (rgb_float, 32, 2, ((SAMPLE_FORMAT, SHORT, [3, 3, 3]),),
                       numpy.rint(rgb_float.astype(numpy.float64) * 255).astype(numpy.int64))
    y, x = numpy.mgrid[0:height, 0:width]
    alpha = numpy.rint(255 * (x + 2 * y) / (width + 2 * height)).astype(numpy.int64)
    grey8 = numpy.rint(grey * 255).astype(numpy.int64)
    kinds["greya8"] = (numpy.stack([grey8, alpha], axis=2), 8, 1, ((EXTRA_SAMPLES, SHORT, [2]),), None)
    palette = palette_for(8)
    table = numpy.array(palette, dtype=numpy.float64) / 255.0
    indexes = ((rgb[:, :, None, :] - table[None, None, :, :]) ** 2).sum(axis=3).argmin(axis=2).astype(numpy.int64)
    colour_map = [c[0] * 257 for c in palette] + [c[1] * 257 for c in palette] + [c[2] * 257 for c in palette]
    kinds["palettea8"] = (numpy.stack([indexes, alpha], axis=2), 8, 3,
                          ((COLOR_MAP, SHORT, colour_map), (EXTRA_SAMPLES, SHORT, [2])), None)
    return kinds


# name -> (plain picture, tiffcp options, reference: "libtiff" or "values").
TILES = ["-t", "-w", "64", "-l", "48"]
VARIANTS = {
    "rgb8_zip": ("rgb8", ["-c", "zip"], "libtiff"),
    "rgb8_zip_predictor_mm": ("rgb8", ["-c", "zip:2", "-B", "-r", "5"], "libtiff"),
    "grey16_zip_predictor": ("grey16", ["-c", "zip:2", "-r", "7"], "libtiff"),
    "palette4_zip": ("palette4", ["-c", "zip"], "libtiff"),
    "rgb8_jpeg_ycbcr": ("rgb8", ["-c", "jpeg", "-r", "16"], "libtiff"),
    "rgb8_jpeg_rgb": ("rgb8", ["-c", "jpeg:r", "-r", "16"], "libtiff"),
    "grey8_jpeg": ("grey8", ["-c", "jpeg", "-r", "8"], "libtiff"),
    "cmyk8_jpeg": ("cmyk8", ["-c", "jpeg", "-r", "16"], "libtiff"),
    "rgb8_tiles_none": ("rgb8", TILES + ["-c", "none"], "libtiff"),
    "rgb8_tiles_zip_predictor": ("rgb8", TILES + ["-c", "zip:2"], "libtiff"),
    "rgb8_tiles_jpeg_ycbcr": ("rgb8", TILES + ["-c", "jpeg"], "libtiff"),
    "rgb8_tiles_planar_lzw": ("rgb8", TILES + ["-c", "lzw", "-p", "separate"], "libtiff"),
    # tiff2rgba misplaces the samples of 16-bit grey tiles right of the first: Pillow's decode.
    "grey16_tiles_lzw_predictor_mm": ("grey16", TILES + ["-c", "lzw:2", "-B"], "pillow"),
    "white1_g4": ("white1", ["-c", "g4"], "libtiff"),
    "white1_g4_lsb_strips": ("white1", ["-c", "g4", "-f", "lsb2msb", "-r", "10"], "libtiff"),
    "white1_g3_2d": ("white1", ["-c", "g3:2d"], "libtiff"),
    "white1_g3_2d_fill": ("white1", ["-c", "g3:2d:fill", "-r", "9"], "libtiff"),
    "white1_g4_tiles": ("white1", ["-c", "g4", "-t", "-w", "32", "-l", "32"], "libtiff"),
    "rgb8_bigtiff_zip": ("rgb8", ["-8", "-c", "zip"], "libtiff"),
    "grey16_bigtiff_mm": ("grey16", ["-8", "-B", "-c", "none", "-r", "3"], "libtiff"),
    "rgb8_bigtiff_tiles_jpeg": ("rgb8", ["-8"] + TILES + ["-c", "jpeg"], "libtiff"),
    "grey12": ("grey12", ["-c", "none"], "values"),
    "grey12_lzw": ("grey12", ["-c", "lzw", "-r", "5"], "values"),
    "grey24_zip_mm": ("grey24", ["-c", "zip", "-B"], "values"),
    "grey32_lzw_predictor": ("grey32", ["-c", "lzw:2"], "values"),
    "rgb32_zip_mm": ("rgb32", ["-c", "zip", "-B"], "values"),
    "grey8s": ("grey8s", ["-c", "none"], "values"),
    "grey16s_zip_predictor_mm": ("grey16s", ["-c", "zip:2", "-B"], "values"),
    "grey32f_pillow": ("grey32f_pillow", None, "values"),
    "grey32f_zip_float_predictor": ("grey32f", ["-c", "zip:3"], "values"),
    "rgb32f_zip_float_predictor_mm": ("rgb32f", ["-c", "zip:3", "-B", "-r", "4"], "values"),
    "rgb32f_tiles": ("rgb32f", TILES + ["-c", "none"], "values"),
    "greya8_zip": ("greya8", ["-c", "zip"], "pillow"),
    "palettea8_lzw": ("palettea8", ["-c", "lzw"], "pillow"),
}


def libtiff_reference(path):
    with tempfile.TemporaryDirectory() as folder:
        decoded = os.path.join(folder, "rgba.tif")
        run(["tiff2rgba", "-c", "none", path, decoded])
        # tiff2rgba keeps a fill order of 2, which only libtiff reads back.
        plain = os.path.join(folder, "plain.tif")
        run(["tiffcp", "-f", "msb2lsb", decoded, plain])
        with Image.open(plain) as image:
            return numpy.asarray(image.convert("RGB"))


def main():
    folder = sys.argv[1]
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 96
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    corpus = len(sys.argv) > 4 and sys.argv[4] == "corpus"
    plain_kinds = colour_kinds(width, height)
    deep = deep_kinds(width, height)
    with tempfile.TemporaryDirectory() as scratch:
        plain = {}
        for name, (samples, bits, photometric, extra, _) in list(plain_kinds.items()) + list(deep.items()):
            plain[name] = os.path.join(scratch, name + ".tif")
            write_tiff(plain[name], samples, bits, photometric, extra)
        # Pillow's own writer for floating point.
        plain["grey32f_pillow"] = os.path.join(scratch, "grey32f_pillow.tif")
        Image.fromarray(deep["grey32f"][0][:, :, 0], "F").save(plain["grey32f_pillow"])
        for name, (kind, options, reference) in VARIANTS.items():
            path = os.path.join(folder, name + ".tif")
            if options is None:
                with open(plain[kind], "rb") as source, open(path, "wb") as target:
                    target.write(source.read())
            else:
                run(["tiffcp"] + options + [plain[kind], path])
            if not corpus:
                if reference == "libtiff":
                    rgb = libtiff_reference(path)
                elif reference == "values":
                    rgb = deep[kind.replace("_pillow", "")][4]
                else:
                    rgb = reference_rgb(path, "pillow", None)
                write_reference(rgb, os.path.join(folder, name))
            print(name)


if __name__ == "__main__":
    main()
