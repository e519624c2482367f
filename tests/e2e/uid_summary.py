#!/usr/bin/python3
"""Prints, for every .dcm file of a folder, one tab-separated line:
file name, SOP instance UID (data set and file meta), study and series instance
UIDs and patient ID, as pydicom reads them.

Usage: uid_summary.py FOLDER
"""
import os
import sys

import pydicom

folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    if not name.endswith(".dcm"):
        continue
    dataset = pydicom.dcmread(os.path.join(folder, name))
    print("\t".join([name, str(dataset.SOPInstanceUID), str(dataset.file_meta.MediaStorageSOPInstanceUID),
                     str(dataset.StudyInstanceUID), str(dataset.SeriesInstanceUID), str(dataset.PatientID)]))
