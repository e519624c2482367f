"""Reads a DICOM file written by the converter with pydicom and prints what the
tests compare, one key=value per line. Any warning while reading fails."""
import sys
import warnings

warnings.simplefilter("error")

import pydicom  # noqa: E402
from pydicom.encaps import generate_pixel_data_fragment, get_frame_offsets  # noqa: E402
from pydicom.filebase import DicomBytesIO  # noqa: E402


def main():
    dataset = pydicom.dcmread(sys.argv[1])
    stream = open(sys.argv[2], "rb").read()
    for element in dataset.iterall():
        _ = element.value
    print("SOPClassUID=%s" % dataset.SOPClassUID)
    print("MediaStorageSOPClassUID=%s" % dataset.file_meta.MediaStorageSOPClassUID)
    print("TransferSyntaxUID=%s" % dataset.file_meta.TransferSyntaxUID)
    print("SameInstance=%d" % int(dataset.file_meta.MediaStorageSOPInstanceUID == dataset.SOPInstanceUID))
    print("Rows=%d" % dataset.Rows)
    print("Columns=%d" % dataset.Columns)
    print("NumberOfFrames=%d" % int(dataset.NumberOfFrames))
    print("PhotometricInterpretation=%s" % dataset.PhotometricInterpretation)
    data = DicomBytesIO(dataset.PixelData)
    data.is_little_endian = True
    has_offsets, offsets = get_frame_offsets(data)
    fragments = list(generate_pixel_data_fragment(data))
    print("HasOffsetTable=%d" % int(has_offsets))
    print("Offsets=%s" % ",".join(str(offset) for offset in offsets))
    print("Fragments=%d" % len(fragments))
    padded = stream + (b"\0" if len(stream) % 2 else b"")
    print("FragmentMatches=%d" % int(len(fragments) == 1 and fragments[0] == padded))


if __name__ == "__main__":
    main()
