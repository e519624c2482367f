#!/usr/bin/python3
"""Prints every record of a CSV file with a header, as Python's csv module reads
it, on one line: NAME=VALUE fields separated by tabs (tabs and line breaks in a
value become blanks).

Usage: csv_lines.py FILE
"""
import csv
import sys

with open(sys.argv[1], newline="", encoding="utf-8", errors="replace") as text:
    for record in csv.DictReader(text):
        print("\t".join(name + "=" + (value or "").replace("\n", " ").replace("\t", " ")
                        for name, value in record.items()))
