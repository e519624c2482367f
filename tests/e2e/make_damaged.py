#!/usr/bin/python3
"""Writes damaged and oddly named sources into a folder, each small.

Usage: make_damaged.py FOLDER

JPEG streams come from Pillow and are then damaged the ways real files are:
cut inside the scan, stray bytes between header segments, segment lengths that
fall short. TIFF files are written here (TIFF 6.0, directory first) around
strip data from Pillow; PSD by the published layout.
"""
import io
import struct
import sys
import zlib
from pathlib import Path

import numpy
from PIL import Image, ImageFile

WIDTH, HEIGHT = 64, 48


def colour_picture():
    y, x = numpy.mgrid[0:HEIGHT, 0:WIDTH]
    rgb = numpy.dstack([(x * 4) % 256, (y * 5) % 256, ((x + y) * 3) % 256]).astype(numpy.uint8)
    return Image.fromarray(rgb, "RGB")


def baseline_jpeg(picture=None):
    out = io.BytesIO()
    (picture or colour_picture()).save(out, "JPEG", quality=90, comment=b"made for a test")
    return out.getvalue()


def segments_end(stream):
    """Offset of the first byte after the first header segment after SOI."""
    length = struct.unpack(">H", stream[4:6])[0]
    return 4 + length


def comment_end(stream):
    at = stream.index(b"\xff\xfe")
    return at + 2 + struct.unpack(">H", stream[at + 2:at + 4])[0]


def insert_segment(stream, segment):
    end = segments_end(stream)
    return stream[:end] + segment + stream[end:]


def jpegs(folder):
    whole = baseline_jpeg()
    (folder / "whole.jpg").write_bytes(whole)
    # Big enough that a third of it ends inside the scan, not in the tables.
    big = baseline_jpeg(colour_picture().resize((WIDTH * 5, HEIGHT * 5)))
    (folder / "cut.jpg").write_bytes(big[: len(big) // 3])
    adobe = b"\xff\xee\x00\x0eAdobe\x00\x64\x00\x00\x00\x00\x01"
    with_adobe = insert_segment(whole, adobe)
    end = segments_end(whole) + len(adobe)
    (folder / "ff00_after_app14.jpg").write_bytes(with_adobe[:end] + b"\xff\x00\x00\x02" + with_adobe[end:])
    at = comment_end(whole)
    (folder / "hello_after_comment.jpg").write_bytes(whole[:at] + b"hello" + whole[at:])
    photoshop = b"\xff\xed" + struct.pack(">H", 2 + 40 - 16) + b"Photoshop 3.0\x00" + bytes(26)
    (folder / "app13_short.jpg").write_bytes(insert_segment(whole, photoshop))
    (folder / "app14_short.jpg").write_bytes(insert_segment(whole, b"\xff\xee\x00\x0dAdobe\x00\x64\x00\x00\x00\x00\x01"))
    for name in ("picture.jpeg", "picture.JPE", "picture.jfif"):
        (folder / name).write_bytes(whole)
    # Cut inside the frame header: no scan to close, nothing to wrap.
    frame = whole.index(b"\xff\xc0")
    (folder / "cut_in_header.jpg").write_bytes(whole[: frame + 6])


def tiff(fields, data):
    """A little-endian TIFF: header, one directory, then the data. fields:
    (tag, type, [value]); a StripOffsets value below 2**30 counts from the data's start."""
    data_start = 8 + 2 + len(fields) * 12 + 4
    out = bytearray(b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", len(fields)))
    for tag, kind, (value,) in sorted(fields):
        if tag == 273 and value < 2**30:
            value += data_start
        packed = struct.pack("<H", value) if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, 1) + packed.ljust(4, b"\x00")
    out += b"\x00\x00\x00\x00"
    return bytes(out) + data


def tiff_in_strips(fields, strips):
    """A little-endian TIFF of several strips: header, directory, the strips'
    offsets and byte counts, then the strips; fields as for tiff(), without
    those two."""
    count = len(fields) + 2
    lists_start = 8 + 2 + count * 12 + 4
    data_start = lists_start + 8 * len(strips)
    offsets, at = [], data_start
    for strip in strips:
        offsets.append(at)
        at += len(strip)
    out = bytearray(b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", count))
    entries = [(tag, kind, 1, value) for tag, kind, (value,) in fields]
    entries += [(273, 4, len(strips), lists_start), (279, 4, len(strips), lists_start + 4 * len(strips))]
    for tag, kind, values, value in sorted(entries):
        packed = struct.pack("<H", value) if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, values) + packed.ljust(4, b"\x00")
    out += b"\x00\x00\x00\x00"
    out += struct.pack("<%dI" % len(strips), *offsets) + struct.pack("<%dI" % len(strips), *map(len, strips))
    return bytes(out) + b"".join(strips)


def grey_fields(width, height, compression, count, offsets=None, rows=None):
    return [(256, 4, [width]), (257, 4, [height]), (258, 3, [8]), (259, 3, [compression]), (262, 3, [1]),
            (273, 4, offsets or [0]), (277, 3, [1]), (278, 4, [rows or height]), (279, 4, [count])]


def group4_strip():
    y, x = numpy.mgrid[0:256, 0:256]
    ink = ((x // 16 + y // 16) % 2 == 0) | (abs(x - y) < 3)
    picture = Image.fromarray(numpy.where(ink, 0, 255).astype(numpy.uint8), "L").convert("1")
    out = io.BytesIO()
    picture.save(out, "TIFF", compression="group4")
    written = Image.open(io.BytesIO(out.getvalue()))
    offsets, counts = written.tag_v2[273], written.tag_v2[279]
    raw = out.getvalue()
    return b"".join(raw[o:o + c] for o, c in zip(offsets, counts))


def tiffs(folder):
    y, x = numpy.mgrid[0:HEIGHT, 0:WIDTH]
    grey = ((x * 3 + y * 2) % 256).astype(numpy.uint8).tobytes()
    (folder / "compression_12345.tif").write_bytes(tiff(grey_fields(WIDTH, HEIGHT, 12345, len(grey)), grey))
    deflated = bytearray(zlib.compress(grey))
    deflated[len(deflated) // 2] ^= 0xFF
    deflated[len(deflated) // 2 + 1] ^= 0x5A
    (folder / "damaged_deflate.tif").write_bytes(tiff(grey_fields(WIDTH, HEIGHT, 8, len(deflated)), bytes(deflated)))
    (folder / "strips_past_the_end.tif").write_bytes(
        tiff(grey_fields(WIDTH, HEIGHT, 1, len(grey), offsets=[2600000000]), grey))
    fax = group4_strip()
    cut = fax[: len(fax) * 4 // 10]
    g4 = [(256, 4, [256]), (257, 4, [256]), (258, 3, [1]), (259, 3, [4]), (262, 3, [0]), (273, 4, [0]),
          (277, 3, [1]), (278, 4, [256]), (279, 4, [len(cut)])]
    (folder / "group4_cut.tif").write_bytes(tiff(g4, cut))
    (folder / "group4_whole.TIFF").write_bytes(tiff(g4[:-1] + [(279, 4, [len(fax)])], fax))
    # 13 strips of 29 rows, each its own Deflate stream, under a RowsPerStrip of 2**31 + 1.
    y, x = numpy.mgrid[0:377, 0:WIDTH]
    tall = ((x * 3 + y * 2) % 256).astype(numpy.uint8)
    strips = [zlib.compress(tall[first:first + 29].tobytes()) for first in range(0, 377, 29)]
    fields = [field for field in grey_fields(WIDTH, 377, 8, 0, rows=2**31 + 1) if field[0] not in (273, 279)]
    (folder / "rows_per_strip_too_large.tif").write_bytes(tiff_in_strips(fields, strips))
    Image.fromarray(tall, "L").save(folder / "rows_per_strip_too_large.png")


def psd(folder):
    header = b"8BPS" + struct.pack(">H", 1) + bytes(6) + struct.pack(">HIIHH", 3, 4, 4, 64, 3)
    body = struct.pack(">I", 0) + struct.pack(">I", 0) + struct.pack(">I", 0) + struct.pack(">H", 0)
    (folder / "depth_64.psd").write_bytes(header + body + bytes(3 * 4 * 4 * 8))


def bmps(folder):
    """An 8-bit BMP of 252 stated colours, and the same whose pixel-data offset
    points right after the headers, into its own palette."""
    y, x = numpy.mgrid[0:HEIGHT, 0:WIDTH]
    indices = ((x + y * 3) % 252).astype(numpy.uint8)
    palette = bytes(b for i in range(252) for b in (i, i // 2 + 60, 255 - i, 0))
    rows = b"".join(indices[row].tobytes() for row in range(HEIGHT - 1, -1, -1))
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(rows), 2835, 2835, 252, 0)
    start = 14 + 40 + len(palette)
    for name, offset in (("pal8.bmp", start), ("pal8_offset.bmp", 54)):
        header = b"BM" + struct.pack("<IHHI", start + len(rows), 0, 0, offset)
        (folder / name).write_bytes(header + info + palette + rows)


def rle8(indices):
    """RLE8 data of bottom-up rows: runs of equal indices, each row closed by an
    end-of-line mark, the picture by an end-of-bitmap mark."""
    out = bytearray()
    for row in indices[::-1]:
        at = 0
        while at < len(row):
            run = 1
            while at + run < len(row) and run < 255 and row[at + run] == row[at]:
                run += 1
            out += bytes([run, row[at]])
            at += run
        out += b"\x00\x00"
    return bytes(out + b"\x00\x01")


def run_length_sources(folder):
    """Run-length BMP, Targa, PCX and PSD whose data end early or break."""
    y, x = numpy.mgrid[0:HEIGHT, 0:WIDTH]
    # Neighbouring indices hold near colours, so the JPEG coding's loss stays small.
    indices = ((x // 8 + y // 6) % 16).astype(numpy.uint8)
    palette = bytes(b for i in range(16) for b in (40 + i * 8, 160 - i * 4, 90 + i * 6, 0))
    data = rle8(indices)
    cut = data[: len(data) // 2]
    start = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 1, len(data), 2835, 2835, 16, 0)
    header = b"BM" + struct.pack("<IHHI", start + len(data), 0, 0, start)
    (folder / "rle8_whole.bmp").write_bytes(header + info + palette + data)
    (folder / "rle8_cut.bmp").write_bytes(header + info + palette + cut)
    for kind, options in (("tga", {"compression": "tga_rle"}), ("pcx", {})):
        out = io.BytesIO()
        colour_picture().save(out, kind.upper() if kind == "pcx" else "TGA", **options)
        whole = out.getvalue()
        (folder / f"rle_whole.{kind}").write_bytes(whole)
        # The Targa's 18-byte header, the PCX's 128; then half of the pixel data.
        header_size = 18 if kind == "tga" else 128
        (folder / f"rle_cut.{kind}").write_bytes(whole[: header_size + (len(whole) - header_size) // 2])
    planes = [colour_picture().getchannel(band).tobytes() for band in "RGB"]
    rows = [plane[row * WIDTH:(row + 1) * WIDTH] for plane in planes for row in range(HEIGHT)]
    # Each row as literal runs of at most 128 bytes; row 20 of the green plane
    # breaks: a literal run stating 64 bytes where the row's count holds 10.
    packed = [b"".join(bytes([len(row[at:at + 128]) - 1]) + row[at:at + 128] for at in range(0, len(row), 128))
              for row in rows]
    packed[HEIGHT + 20] = bytes([63]) + rows[HEIGHT + 20][:9]
    psd_header = b"8BPS" + struct.pack(">H", 1) + bytes(6) + struct.pack(">HIIHH", 3, HEIGHT, WIDTH, 8, 3)
    counts = b"".join(struct.pack(">H", len(row)) for row in packed)
    (folder / "row_breaks.psd").write_bytes(psd_header + struct.pack(">IIIH", 0, 0, 0, 1) + counts + b"".join(packed))
    # What each should show: Pillow's reading of the cut files, the rows it does
    # not reach black, and the PSD's picture with the broken row's rest black.
    ImageFile.LOAD_TRUNCATED_IMAGES = True
    for name in ("rle_cut.tga", "rle_cut.pcx"):
        with Image.open(folder / name) as cut_picture:
            cut_picture.convert("RGB").save(folder / (name.replace(".", "_") + ".png"))
    ImageFile.LOAD_TRUNCATED_IMAGES = False
    shown = numpy.zeros_like(indices)
    row, x = HEIGHT - 1, 0
    for at in range(0, len(cut) - 1, 2):
        if cut[at] == 0:
            row, x = row - 1, 0
        else:
            shown[row, x:x + cut[at]] = cut[at + 1]
            x += cut[at]
    colours = numpy.frombuffer(palette, numpy.uint8).reshape(16, 4)[:, 2::-1]
    Image.fromarray(colours[shown], "RGB").save(folder / "rle8_cut_bmp.png")
    expected = numpy.array(colour_picture())
    expected[20, 9:, 1] = 0
    Image.fromarray(expected, "RGB").save(folder / "row_breaks_psd.png")


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    jpegs(folder)
    tiffs(folder)
    psd(folder)
    bmps(folder)
    run_length_sources(folder)


if __name__ == "__main__":
    main()
