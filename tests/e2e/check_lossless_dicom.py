#!/usr/bin/python3
"""Decodes a lossless still with three decoders not our own and compares each
result with the source's pixels as an independent reader gives them.

Usage: check_lossless_dicom.py DICOM REFERENCE WORK_FOLDER
REFERENCE is a picture Pillow reads (the source itself, or a decode of it by
another program); for a file of 16-bit samples, ImageMagick (a 16-bit build)
decodes it to 16-bit PNM instead, since Pillow narrows 16-bit colour. The DICOM file is decoded by pydicom (its GDCM handler for
JPEG-LS), by dcmtk (dcmdjpls for JPEG-LS, then the native bytes) and by GDCM
(gdcmconv --raw, then the native bytes). A MONOCHROME2 file must hold the
reference's grey level, which then must be grey; an RGB file its red, green
and blue. Prints JSON with each decoder's verdict and the file's pixel
description; exits 0 when every decoder gives the reference's samples.
"""
import json
import os
import subprocess
import sys

import numpy
import pydicom
from PIL import Image

JPEG_LS_LOSSLESS = "1.2.840.10008.1.2.4.80"


def deep_reference(path, samples_per_pixel, bits_stored, folder):
    """The source's deep samples as ImageMagick decodes them (PGM or PPM, maximum
    65535), brought back to bits_stored bits."""
    kind = "pgm" if samples_per_pixel == 1 else "ppm"
    target = os.path.join(folder, "reference." + kind)
    # The first image only: a PSD's merged image, a TIFF's first page.
    run(["/usr/bin/convert", path + "[0]", "-depth", "16", kind + ":" + target])
    with open(target, "rb") as handle:
        data = handle.read()
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    position += 1
    width, height, maximum = int(fields[1]), int(fields[2]), int(fields[3])
    if maximum != 65535:
        raise ValueError("ImageMagick wrote samples of maximum %d" % maximum)
    flat = numpy.frombuffer(data[position:], dtype=">u2")[:width * height * samples_per_pixel]
    shape = (height, width) if samples_per_pixel == 1 else (height, width, samples_per_pixel)
    samples = flat.astype(numpy.int64).reshape(shape)
    if bits_stored == 16:
        return samples
    # ImageMagick scales samples of fewer bits over 0..65535; scaled back, they
    # are the source's own again.
    largest = (1 << bits_stored) - 1
    return (samples * largest * 2 + 65535) // (2 * 65535)


def reference_samples(path, dataset, folder):
    if dataset.BitsAllocated == 16:
        return deep_reference(path, dataset.SamplesPerPixel, dataset.BitsStored, folder)
    picture = Image.open(path)
    rgb = numpy.array(picture.convert("RGB")).astype(numpy.int64)
    if dataset.SamplesPerPixel == 3:
        return rgb
    if not (numpy.array_equal(rgb[:, :, 0], rgb[:, :, 1]) and numpy.array_equal(rgb[:, :, 1], rgb[:, :, 2])):
        raise ValueError("a MONOCHROME2 file made from a picture that is not grey")
    return rgb[:, :, 0]


def native_samples(path, dataset):
    """The native Pixel Data of a file, shaped by its own description."""
    native = pydicom.dcmread(path)
    dtype = numpy.dtype("<u2") if native.BitsAllocated == 16 else numpy.uint8
    count = native.Rows * native.Columns * native.SamplesPerPixel
    flat = numpy.frombuffer(bytes(native.PixelData), dtype=dtype)[:count].astype(numpy.int64)
    if native.SamplesPerPixel == 1:
        return flat.reshape(native.Rows, native.Columns)
    return flat.reshape(native.Rows, native.Columns, native.SamplesPerPixel)


def verdict(decode, expected):
    try:
        decoded = decode()
    except Exception as error:  # the decoder's own words are the result
        return "decoding failed: %s" % error
    if decoded.shape != expected.shape:
        return "shapes %s and %s" % (decoded.shape, expected.shape)
    if not numpy.array_equal(decoded, expected):
        return "%d samples differ, largest difference %d" % (
            int((decoded != expected).sum()), int(numpy.abs(decoded - expected).max()))
    return "equal"


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (command[0], done.stdout + done.stderr))


def dcmtk_samples(path, dataset, folder):
    if dataset.file_meta.TransferSyntaxUID != JPEG_LS_LOSSLESS:
        return native_samples(path, dataset)
    target = os.path.join(folder, "dcmtk.dcm")
    run(["dcmdjpls", path, target])
    return native_samples(target, dataset)


def gdcm_samples(path, dataset, folder):
    target = os.path.join(folder, "gdcm.dcm")
    run(["gdcmconv", "--raw", path, target])
    return native_samples(target, dataset)


def main():
    path, reference, folder = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(folder, exist_ok=True)
    dataset = pydicom.dcmread(path)
    expected = reference_samples(reference, dataset, folder)
    verdicts = {
        "pydicom": verdict(lambda: dataset.pixel_array.astype(numpy.int64), expected),
        "dcmtk": verdict(lambda: dcmtk_samples(path, dataset, folder), expected),
        "gdcm": verdict(lambda: gdcm_samples(path, dataset, folder), expected),
    }
    description = {
        "TransferSyntaxUID": str(dataset.file_meta.TransferSyntaxUID),
        "PhotometricInterpretation": str(dataset.PhotometricInterpretation),
        "SamplesPerPixel": int(dataset.SamplesPerPixel),
        "BitsAllocated": int(dataset.BitsAllocated),
        "BitsStored": int(dataset.BitsStored),
        "LossyImageCompression": str(dataset.get("LossyImageCompression", "")),
        "LossyImageCompressionRatio": "LossyImageCompressionRatio" in dataset,
        "LossyImageCompressionMethod": "LossyImageCompressionMethod" in dataset,
    }
    print(json.dumps({"verdicts": verdicts, "description": description}))
    sys.exit(0 if all(value == "equal" for value in verdicts.values()) else 1)


main()
