#!/usr/bin/python3
"""Prints the mean absolute difference per sample of two pictures of equal size,
then the largest such mean of a single row (where a misplaced row or strip
shows even when the picture's mean hides it), or "size mismatch".
Usage: compare_pictures.py REFERENCE DECODED"""
import sys

import numpy
from PIL import Image

reference = Image.open(sys.argv[1]).convert("RGB")
decoded = Image.open(sys.argv[2]).convert("RGB")
if reference.size != decoded.size:
    print("size mismatch", reference.size, decoded.size)
    sys.exit(1)
difference = numpy.abs(numpy.asarray(reference).astype(numpy.int32) - numpy.asarray(decoded).astype(numpy.int32))
print(difference.mean(), difference.mean(axis=(1, 2)).max())
