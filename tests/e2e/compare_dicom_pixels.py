#!/usr/bin/python3
"""Decodes two DICOM files with pydicom and with dcmtk and tells whether they
hold the same pixels.

Usage: compare_dicom_pixels.py FIRST SECOND WORK_FOLDER
pydicom decodes each file's pixel_array; dcmtk's dcmdjpeg writes each as an
uncompressed file into WORK_FOLDER, whose pixel bytes are then compared as
they are. Prints JSON with "pydicom" and "dcmtk": "equal", or what differs.
Exits 0 when both decoders give equal pixels for the two files.
"""
import json
import os
import subprocess
import sys

import numpy
import pydicom


def pydicom_verdict(first, second):
    try:
        a = pydicom.dcmread(first).pixel_array
        b = pydicom.dcmread(second).pixel_array
    except Exception as error:  # the handler's own words are the result
        return "decoding failed: %s" % error
    if a.shape != b.shape:
        return "shapes %s and %s" % (a.shape, b.shape)
    if not numpy.array_equal(a.astype(numpy.int64), b.astype(numpy.int64)):
        return "largest difference %d" % int(numpy.abs(a.astype(numpy.int64) - b.astype(numpy.int64)).max())
    return "equal"


def dcmtk_verdict(first, second, folder):
    decoded = []
    for index, path in enumerate((first, second)):
        target = os.path.join(folder, "uncompressed%d.dcm" % index)
        run = subprocess.run(["dcmdjpeg", path, target], capture_output=True, text=True)
        if run.returncode != 0:
            return "dcmdjpeg failed on %s: %s" % (path, run.stdout + run.stderr)
        dataset = pydicom.dcmread(target)
        decoded.append((dataset.Rows, dataset.Columns, dataset.SamplesPerPixel, dataset.BitsAllocated,
                        bytes(dataset.PixelData)))
    if decoded[0][:4] != decoded[1][:4]:
        return "pixel descriptions %s and %s" % (decoded[0][:4], decoded[1][:4])
    if decoded[0][4] != decoded[1][4]:
        return "pixel bytes differ"
    return "equal"


first, second, folder = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(folder, exist_ok=True)
verdicts = {"pydicom": pydicom_verdict(first, second), "dcmtk": dcmtk_verdict(first, second, folder)}
print(json.dumps(verdicts))
sys.exit(0 if all(verdict == "equal" for verdict in verdicts.values()) else 1)
