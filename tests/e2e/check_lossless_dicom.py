#!/usr/bin/python3
"""Decodes a lossless still with three decoders not our own and compares each
result with the source's pixels as an independent reader gives them.

Usage: check_lossless_dicom.py DICOM REFERENCE WORK_FOLDER
REFERENCE is a picture Pillow reads (the source itself, or a decode of it by
another program). The DICOM file is decoded by pydicom (its GDCM handler for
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


def reference_samples(path, dataset):
    picture = Image.open(path)
    if dataset.BitsAllocated == 16:
        # 16-bit greys open as mode I;16 or I; colour goes through numpy from the file's own reader.
        samples = numpy.array(picture).astype(numpy.int64)
        if dataset.SamplesPerPixel == 1 and samples.ndim == 3:
            samples = samples[:, :, 0]
        return samples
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
    expected = reference_samples(reference, dataset)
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
