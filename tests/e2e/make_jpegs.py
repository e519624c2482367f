#!/usr/bin/python3
"""Writes the JPEG sources of the frame tests into a folder, each with the
pixels an independent decoder must give for it.

Usage: make_jpegs.py FOLDER

Sequential 8-bit, greyscale, RGB-stored, progressive, arithmetic and CMYK files
come from libjpeg-turbo's cjpeg and from Pillow. The 12-bit extended and the
lossless frames, which Debian's tools do not write, come from the small encoders
below (ITU-T T.81); their references are the exact lossless samples, or the
float inverse DCT of the quantised coefficients for the 12-bit frame.
"""
import math
import subprocess
import sys
from pathlib import Path

import numpy
from PIL import Image

WIDTH, HEIGHT = 64, 48


def pattern(maximum):
    y, x = numpy.mgrid[0:HEIGHT, 0:WIDTH]
    wave = numpy.sin(x / 5.0) * numpy.cos(y / 7.0)
    base = (x * 37 + y * 53) / (WIDTH * 37 + HEIGHT * 53)
    values = (0.55 * base + 0.3 * (wave + 1) / 2 + 0.1 * ((x // 8 + y // 8) % 2)) * maximum
    return numpy.clip(numpy.rint(values), 0, maximum).astype(numpy.int64)


def colour_picture():
    red = pattern(255)
    green = numpy.flipud(pattern(255))
    blue = numpy.fliplr(pattern(255))
    return Image.fromarray(numpy.dstack([red, green, blue]).astype(numpy.uint8), "RGB")


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.accumulator = 0
        self.count = 0

    def write(self, value, length):
        for shift in range(length - 1, -1, -1):
            self.accumulator = (self.accumulator << 1) | ((value >> shift) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.accumulator)
                if self.accumulator == 0xFF:
                    self.out.append(0)
                self.accumulator = 0
                self.count = 0

    def finish(self):
        while self.count:
            self.write(1, 1)
        return bytes(self.out)


def segment(marker, body):
    return bytes([0xFF, marker]) + (len(body) + 2).to_bytes(2, "big") + bytes(body)


def huffman_table(symbols):
    """Canonical codes of one length for every symbol used; that length never
    gives a code of all 1 bits."""
    used = sorted(set(symbols))
    length = max(1, len(used).bit_length())
    counts = [0] * 16
    counts[length - 1] = len(used)
    codes = {symbol: (index, length) for index, symbol in enumerate(used)}
    return counts, used, codes


def dht(table_class, table_id, counts, used):
    return segment(0xC4, [table_class << 4 | table_id] + counts + used)


def magnitude(value):
    size = abs(value).bit_length()
    bits = value if value >= 0 else value + (1 << size) - 1
    return size, bits


ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
          6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38,
          31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]


def dct_matrix():
    matrix = numpy.zeros((8, 8))
    for u in range(8):
        scale = math.sqrt(0.5) if u == 0 else 1.0
        for x in range(8):
            matrix[u, x] = scale / 2 * math.cos((2 * x + 1) * u * math.pi / 16)
    return matrix


def extended_12bit_grey(quantiser=4):
    """SOF1, 12 bits, one component, a flat quantisation table."""
    samples = pattern(4095)
    matrix = dct_matrix()
    reference = numpy.zeros_like(samples)
    events = []  # (table, symbol, extra bits, extra length)
    previous_dc = 0
    for top in range(0, HEIGHT, 8):
        for left in range(0, WIDTH, 8):
            block = samples[top:top + 8, left:left + 8] - 2048
            coefficients = numpy.rint(matrix @ block @ matrix.T / quantiser).astype(numpy.int64)
            restored = matrix.T @ (coefficients * quantiser) @ matrix + 2048
            reference[top:top + 8, left:left + 8] = numpy.clip(numpy.rint(restored), 0, 4095)
            flat = coefficients.flatten()
            zigzag = [int(flat[index]) for index in ZIGZAG]
            size, bits = magnitude(zigzag[0] - previous_dc)
            previous_dc = zigzag[0]
            events.append((0, size, bits, size))
            run = 0
            last = max([index for index in range(1, 64) if zigzag[index]] or [0])
            for index in range(1, last + 1):
                if zigzag[index] == 0:
                    run += 1
                    continue
                while run > 15:
                    events.append((1, 0xF0, 0, 0))
                    run -= 16
                size, bits = magnitude(zigzag[index])
                events.append((1, run << 4 | size, bits, size))
                run = 0
            if last < 63:
                events.append((1, 0x00, 0, 0))
    tables = [huffman_table([e[1] for e in events if e[0] == t]) for t in (0, 1)]
    writer = BitWriter()
    for table, symbol, bits, length in events:
        code, code_length = tables[table][2][symbol]
        writer.write(code, code_length)
        writer.write(bits, length)
    stream = b"\xFF\xD8"
    stream += segment(0xDB, [0x00] + [quantiser] * 64)
    stream += segment(0xC1, [12, HEIGHT >> 8, HEIGHT & 0xFF, WIDTH >> 8, WIDTH & 0xFF, 1, 1, 0x11, 0])
    stream += dht(0, 0, tables[0][0], tables[0][1]) + dht(1, 0, tables[1][0], tables[1][1])
    stream += segment(0xDA, [1, 1, 0x00, 0, 63, 0])
    return stream + writer.finish() + b"\xFF\xD9", reference


def predict(selection, ra, rb, rc):
    return {1: ra, 2: rb, 3: rc, 4: ra + rb - rc, 5: ra + ((rb - rc) >> 1), 6: rb + ((ra - rc) >> 1),
            7: (ra + rb) >> 1}[selection]


def lossless(planes, precision, selection, ids):
    """SOF3, point transform 0, one sample per component in each MCU, one table."""
    events = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            for plane in planes:
                if x == 0 and y == 0:
                    prediction = 1 << (precision - 1)
                elif y == 0:
                    prediction = int(plane[y, x - 1])
                elif x == 0:
                    prediction = int(plane[y - 1, x])
                else:
                    prediction = predict(selection, int(plane[y, x - 1]), int(plane[y - 1, x]),
                                         int(plane[y - 1, x - 1]))
                difference = (int(plane[y, x]) - prediction) % 65536
                if difference >= 32768:
                    difference -= 65536
                size, bits = magnitude(difference)
                if size == 16:
                    events.append((16, 0, 0))
                else:
                    events.append((size, bits, size))
    counts, used, codes = huffman_table([e[0] for e in events])
    writer = BitWriter()
    for size, bits, length in events:
        writer.write(*codes[size])
        writer.write(bits, length)
    frame = [precision, HEIGHT >> 8, HEIGHT & 0xFF, WIDTH >> 8, WIDTH & 0xFF, len(planes)]
    scan = [len(planes)]
    for identifier in ids:
        frame += [identifier, 0x11, 0]
        scan += [identifier, 0x00]
    stream = b"\xFF\xD8" + segment(0xC3, frame) + dht(0, 0, counts, used)
    stream += segment(0xDA, scan + [selection, 0, 0])
    return stream + writer.finish() + b"\xFF\xD9"


def run(*command):
    subprocess.run(command, check=True)


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    picture = colour_picture()
    picture.save(folder / "picture.ppm")
    ppm = str(folder / "picture.ppm")
    for name, options in (("grey.jpg", ["-grayscale"]), ("rgb.jpg", ["-rgb"]),
                          ("progressive.jpg", ["-progressive"]), ("grey_progressive.jpg", ["-grayscale", "-progressive"]),
                          ("arithmetic.jpg", ["-arithmetic"]), ("baseline.jpg", [])):
        run("cjpeg", "-quality", "85", *options, "-outfile", str(folder / name), ppm)
    picture.convert("CMYK").save(folder / "cmyk.jpg", quality=85)
    # An 8-bit sequential frame is coded alike under SOF0 and SOF1.
    baseline = (folder / "baseline.jpg").read_bytes()
    sof = baseline.index(b"\xFF\xC0")
    (folder / "extended8.jpg").write_bytes(baseline[:sof] + b"\xFF\xC1" + baseline[sof + 2:])

    # Hierarchical: a DHP marker and a differential frame; only the markers matter here.
    frame = [8, 0, HEIGHT, 0, WIDTH, 1, 1, 0x11, 0]
    (folder / "hierarchical.jpg").write_bytes(b"\xFF\xD8" + segment(0xDE, frame) + segment(0xC5, frame) +
                                              segment(0xDA, [1, 1, 0, 0, 63, 0]) + b"\xFF\xD9")

    stream, reference = extended_12bit_grey()
    (folder / "extended12.jpg").write_bytes(stream)
    numpy.save(folder / "extended12.npy", reference)
    grey16 = pattern(65535)
    (folder / "lossless16.jpg").write_bytes(lossless([grey16], 16, 1, [1]))
    numpy.save(folder / "lossless16.npy", grey16)
    rgb = numpy.asarray(picture).astype(numpy.int64)
    planes = [rgb[:, :, index] for index in range(3)]
    (folder / "lossless_rgb.jpg").write_bytes(lossless(planes, 8, 6, [ord("R"), ord("G"), ord("B")]))
    numpy.save(folder / "lossless_rgb.npy", rgb)


main()
