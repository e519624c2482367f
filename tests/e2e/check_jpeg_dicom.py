#!/usr/bin/python3
"""Reads a converted JPEG source back and compares its pixels with a reference.

Usage: check_jpeg_dicom.py DICOM REFERENCE BITS [FRAGMENT_OUT]
REFERENCE is a JPEG file (decoded here with Pillow) or a .npy array of the
expected samples; BITS is the sample precision, for dcmtk's n-bit output.
Prints JSON: header fields read by pydicom, and the largest difference from
the reference of dcmtk's decode (dcmj2pnm) and of pydicom's pixel_array.
"""
import json
import os
import subprocess
import sys
import tempfile

import numpy
import pydicom
from PIL import Image, ImageFile
from pydicom.encaps import generate_pixel_data_frame

# A reference cut short decodes as libjpeg shows it, with a warning instead of an error.
ImageFile.LOAD_TRUNCATED_IMAGES = True

dicom_path, reference_path, bits = sys.argv[1], sys.argv[2], int(sys.argv[3])
dataset = pydicom.dcmread(dicom_path)
if reference_path.endswith(".npy"):
    reference = numpy.load(reference_path).astype(numpy.int64)
    ycbcr_reference = reference
else:
    reference = numpy.asarray(Image.open(reference_path)).astype(numpy.int64)
    ycbcr_reference = reference
    if dataset.PhotometricInterpretation.startswith("YBR"):
        # pydicom hands YBR pictures over as the stream's YCbCr samples, not converted.
        source = Image.open(reference_path)
        source.draft("YCbCr", source.size)
        ycbcr_reference = numpy.asarray(source).astype(numpy.int64)
if len(sys.argv) > 4:
    with open(sys.argv[4], "wb") as out:
        out.write(next(generate_pixel_data_frame(dataset.PixelData)))


def read_plain_pnm(path):
    with open(path, "rb") as source:
        tokens = source.read().split()
    kind, width, height = tokens[0], int(tokens[1]), int(tokens[2])
    values = numpy.array([int(token) for token in tokens[4:]], dtype=numpy.int64)
    return values.reshape((height, width, 3) if kind == b"P3" else (height, width))


def largest_difference(decoded, expected):
    if decoded.shape != expected.shape:
        return "shape %s, expected %s" % (decoded.shape, expected.shape)
    return int(numpy.abs(decoded - expected).max())


with tempfile.TemporaryDirectory() as folder:
    pnm = os.path.join(folder, "decoded.pnm")
    dcmtk = subprocess.run(["dcmj2pnm", "--write-n-bit-pnm", str(bits), dicom_path, pnm],
                           capture_output=True, text=True)
    dcmtk_pixels = read_plain_pnm(pnm) if dcmtk.returncode == 0 else None
    dcmtk_difference = dcmtk.stderr if dcmtk_pixels is None else largest_difference(dcmtk_pixels, reference)

ycbcr = dataset.PhotometricInterpretation.startswith("YBR")
try:
    pydicom_pixels = dataset.pixel_array.astype(numpy.int64)
    pydicom_difference = largest_difference(pydicom_pixels, ycbcr_reference if ycbcr else reference)
except Exception as error:  # the handler's own words are the result
    pydicom_pixels = None
    pydicom_difference = str(error)
# Two decoders of the file itself must agree exactly, whatever the reference's rounding.
both = dcmtk_pixels is not None and pydicom_pixels is not None and not ycbcr
decoders_difference = largest_difference(dcmtk_pixels, pydicom_pixels) if both else None

print(json.dumps({
    "TransferSyntaxUID": str(dataset.file_meta.TransferSyntaxUID),
    "SamplesPerPixel": dataset.SamplesPerPixel,
    "PhotometricInterpretation": dataset.PhotometricInterpretation,
    "BitsAllocated": dataset.BitsAllocated,
    "BitsStored": dataset.BitsStored,
    "HighBit": dataset.HighBit,
    "PlanarConfiguration": dataset.get("PlanarConfiguration"),
    "Rows": dataset.Rows,
    "Columns": dataset.Columns,
    "dcmtk": dcmtk_difference,
    "pydicom": pydicom_difference,
    "dcmtk_vs_pydicom": decoders_difference,
}))
