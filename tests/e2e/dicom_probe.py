#!/usr/bin/python3
"""Reads a DICOM file with pydicom and prints its main attributes as JSON.

Usage: dicom_probe.py FILE [FRAGMENT_OUT]
With FRAGMENT_OUT the encapsulated pixel data's first fragment is saved there.
"""
import json
import sys

import pydicom
from pydicom.encaps import generate_pixel_data_fragment, get_frame_offsets
from pydicom.filebase import DicomBytesIO

dataset = pydicom.dcmread(sys.argv[1])
stream = DicomBytesIO(dataset.PixelData)
stream.is_little_endian = True
# The basic offset table comes first; the data follow in one fragment.
get_frame_offsets(stream)
fragments = list(generate_pixel_data_fragment(stream))
if len(sys.argv) > 2:
    with open(sys.argv[2], "wb") as out:
        out.write(fragments[0] if len(fragments) == 1 else b"".join(fragments))

def text(keyword):
    value = dataset.get(keyword)
    return None if value is None else str(value)

print(json.dumps({
    "TransferSyntaxUID": str(dataset.file_meta.TransferSyntaxUID),
    "MediaStorageSOPInstanceUID": str(dataset.file_meta.MediaStorageSOPInstanceUID),
    "SOPClassUID": text("SOPClassUID"),
    "SOPInstanceUID": text("SOPInstanceUID"),
    "Rows": dataset.Rows,
    "Columns": dataset.Columns,
    "NumberOfFrames": text("NumberOfFrames"),
    "PhotometricInterpretation": text("PhotometricInterpretation"),
    "Modality": text("Modality"),
    "PatientID": text("PatientID"),
    "PatientName": text("PatientName"),
    "InstanceNumber": text("InstanceNumber"),
    "AcquisitionNumber": text("AcquisitionNumber"),
    "Fragments": len(fragments),
    "ImageLaterality": text("ImageLaterality"),
    "Laterality": text("Laterality"),
    "BitsStored": dataset.get("BitsStored"),
    "LossyImageCompression": text("LossyImageCompression"),
    "LossyImageCompressionMethod": text("LossyImageCompressionMethod"),
}))
