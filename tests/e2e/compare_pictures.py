#!/usr/bin/python3
"""Prints the mean absolute difference per sample of two pictures of equal size,
or "size mismatch". Usage: compare_pictures.py REFERENCE DECODED"""
import sys

from PIL import Image, ImageChops, ImageStat

reference = Image.open(sys.argv[1]).convert("RGB")
decoded = Image.open(sys.argv[2]).convert("RGB")
if reference.size != decoded.size:
    print("size mismatch", reference.size, decoded.size)
    sys.exit(1)
print(sum(ImageStat.Stat(ImageChops.difference(reference, decoded)).mean) / 3)
