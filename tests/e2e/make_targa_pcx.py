#!/usr/bin/python3
"""Writes Targa and PCX test pictures of every variant the readers handle:
python3 make_targa_pcx.py FOLDER [WIDTH HEIGHT [seeds | NAME...]].

The files are laid out here byte by byte (run-length packets, planes, palettes)
because no library writes every variant. Each NAME.tga / NAME.pcx is then decoded
independently (Pillow, or ImageMagick's convert for the variants Pillow does not
read) into NAME.ref.png, and NAME.refjpeg.png is that decode after a JPEG round
trip: the references a converted file is compared with. With "seeds" no
references are made (small files for a fuzz corpus); with NAMEs only those
pictures are made (and the twins their references come from). One line per file
is printed.

Each picture has per-channel gradients, shapes and a fine texture, so a wrong row,
column, channel or palette entry shows in a comparison.

Run-length Targa files keep their packets inside rows, except those whose name
has "_cross96": there the whole picture is one stream of packets of at most 96
pixels, which run on from row to row, as the first Targa version allowed. Their
lower half has a flat border three pixels wide on either side, so run packets
cross row ends as well as raw ones; the line printed for such a file ends with
the numbers of run packets and of raw packets that cross a row end.
"""
import io
import os
import struct
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

import fixture_picture


def base_rgb(width, height):
    """8-bit RGB for every pixel: gradients, a red box, a blue disc, a texture."""
    return numpy.rint(fixture_picture.base_rgb(width, height) * 255).astype(numpy.uint8)


def grey_of(rgb):
    return numpy.rint(fixture_picture.grey_of(rgb.astype(numpy.float64))).astype(numpy.uint8)


def shuffled_palette(count, levels=None):
    """count distinct colours in a shuffled order, so that a wrong entry shows.
    levels: the component values to build the colour cube from."""
    if levels is None:
        steps = {2: 2, 4: 3, 16: 3, 256: 7}[count]
        levels = [int(v * 255 / (steps - 1)) for v in range(steps)]
    colours = [(r, g, b) for r in levels for g in levels for b in levels][:count]
    colours += [(count - i, 2 * i % 256, 255 - i % 256) for i in range(len(colours), count)]
    order = sorted(range(count), key=lambda i: (i * 37) % count)
    return [colours[i] for i in order]


def nearest_indexes(rgb, palette):
    table = numpy.array(palette, dtype=numpy.float64)
    distances = ((rgb[:, :, None, :].astype(numpy.float64) - table[None, None, :, :]) ** 2).sum(axis=3)
    return distances.argmin(axis=2).astype(numpy.uint8)


# --- Targa -----------------------------------------------------------------------

def targa_rle_packets(pixels, longest=128):
    """Pixels (list of bytes objects) as run and raw packets of at most longest
    pixels; gives the bytes and (is a run, pixel count) of each packet."""
    out = bytearray()
    counts = []
    index = 0
    while index < len(pixels):
        run = 1
        while index + run < len(pixels) and run < longest and pixels[index + run] == pixels[index]:
            run += 1
        if run >= 2:
            out.append(0x80 | (run - 1))
            out += pixels[index]
            index += run
            counts.append((True, run))
            continue
        raw = 1
        while (index + raw < len(pixels) and raw < longest and
               (index + raw + 1 >= len(pixels) or pixels[index + raw] != pixels[index + raw + 1])):
            raw += 1
        out.append(raw - 1)
        for pixel in pixels[index:index + raw]:
            out += pixel
        index += raw
        counts.append((False, raw))
    return bytes(out), counts


def targa_rle_row(pixels):
    """One row of pixels as run and raw packets that stay in the row."""
    return targa_rle_packets(pixels)[0]


def crossing_packets(counts, width):
    """How many run packets and how many raw packets run past the end of a row."""
    crossing = [0, 0]
    start = 0
    for run, count in counts:
        if start // width != (start + count - 1) // width:
            crossing[0 if run else 1] += 1
        start += count
    return crossing


def pack5(rgb):
    """15-bit words 0RRRRRGGGGGBBBBB of 8-bit colours (top five bits kept)."""
    r, g, b = (rgb[..., channel].astype(numpy.uint16) >> 3 for channel in range(3))
    return (r << 10) | (g << 5) | b


def write_targa(path, image_type, depth, width, height, top_down, map_size=0, packet_pixels=0, right_to_left=False):
    """Writes the file; gives the numbers of run and raw packets that cross a row end.
    right_to_left: every row's pixels stored from its right end (descriptor bit 4)."""
    rgb = base_rgb(width, height)
    if packet_pixels:
        # A flat border in the lower half: runs from one row's end into the next row.
        rgb[height // 2:, :3] = rgb[height // 2:, width - 3:] = (77, 153, 51)
    colour_map = b""
    if image_type in (1, 9):
        if map_size in (15, 16):
            # Colours a 5-bit map entry can hold.
            palette = shuffled_palette(256, [0, 64, 120, 176, 248, 200, 96])
        else:
            palette = shuffled_palette(256)
        rows = nearest_indexes(rgb, palette)
        pixel_bytes = lambda y: [bytes([value]) for value in rows[y]]
        for r, g, b in palette:
            if map_size == 24:
                colour_map += bytes([b, g, r])
            elif map_size == 32:
                colour_map += bytes([b, g, r, 255])
            else:
                colour_map += struct.pack("<H", ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
    elif image_type in (3, 11):
        grey = grey_of(rgb)
        if depth == 16:
            # Grey and alpha.
            pixel_bytes = lambda y: [bytes([value, (x * 5) % 256]) for x, value in enumerate(grey[y])]
        else:
            pixel_bytes = lambda y: [bytes([value]) for value in grey[y]]
        if map_size:
            # A colour map on a grey picture: the ramp that the reader uses anyway
            # (Pillow applies the map), so misplaced pixel data shows.
            colour_map = b"".join(bytes([level] * 3) for level in range(256))
    else:
        words = pack5(rgb)
        alpha = numpy.fromfunction(lambda y, x: (x * 7 + y * 3) % 256, (height, width)).astype(numpy.uint8)

        def pixel_bytes(y):
            if depth in (15, 16):
                return [struct.pack("<H", int(word) | (0x8000 if depth == 16 and x % 3 == 0 else 0))
                        for x, word in enumerate(words[y])]
            if depth == 24:
                return [bytes([b, g, r]) for r, g, b in rgb[y]]
            return [bytes([b, g, r, a]) for (r, g, b), a in zip(rgb[y], alpha[y])]

    map_type = 1 if colour_map else 0
    map_length = 256 if colour_map else 0
    header = struct.pack("<BBBHHBHHHHBB", 5, map_type, image_type, 0, map_length, map_size if colour_map else 0,
                         0, 0, width, height, depth,
                         (0x20 if top_down else 0) | (0x10 if right_to_left else 0) | (8 if depth == 32 else 0))
    body = bytearray(header + b"ID\x00ok" + colour_map)
    order = range(height) if top_down else range(height - 1, -1, -1)
    if right_to_left:
        stored_bytes = pixel_bytes
        pixel_bytes = lambda y: stored_bytes(y)[::-1]
    crossing = []
    if packet_pixels:
        packets, counts = targa_rle_packets([pixel for y in order for pixel in pixel_bytes(y)], packet_pixels)
        body += packets
        crossing = crossing_packets(counts, width)
    else:
        for y in order:
            pixels = pixel_bytes(y)
            body += targa_rle_row(pixels) if image_type >= 9 else b"".join(pixels)
    with open(path, "wb") as out:
        out.write(bytes(body))
    return crossing


def targa_variants():
    """(image type, depth, colour map entry size, longest packet when packets cross rows)."""
    for rle in (False, True):
        for map_size in (15, 16, 24, 32):
            yield (9 if rle else 1), 8, map_size, 0
        for depth in (15, 16, 24, 32):
            yield (10 if rle else 2), depth, 0, 0
        for map_size in (0, 24):
            yield (11 if rle else 3), 8, map_size, 0
        yield (11 if rle else 3), 16, 0, 0
    # Packets of up to 96 pixels that run on from row to row.
    for image_type, depth, map_size in ((9, 8, 24), (9, 8, 16), (10, 15, 0), (10, 16, 0), (10, 24, 0), (10, 32, 0),
                                        (11, 8, 0), (11, 16, 0)):
        yield image_type, depth, map_size, 96


# Variants also written with their pixels right to left: (image type, depth,
# colour map entry size, longest packet when packets cross rows).
RIGHT_TO_LEFT_VARIANTS = ((1, 8, 24, 0), (2, 24, 0, 0), (2, 32, 0, 0), (3, 8, 0, 0), (9, 8, 24, 0), (10, 16, 0, 0),
                          (10, 24, 0, 0), (11, 16, 0, 0), (10, 24, 0, 96))


# --- PCX -------------------------------------------------------------------------

VERSION3_PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
                    (128, 128, 128), (192, 192, 192), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
                    (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def pcx_rle(data):
    """Run-length pairs over the data of one row (writers end runs at row ends)."""
    out = bytearray()
    index = 0
    while index < len(data):
        run = 1
        while index + run < len(data) and run < 63 and data[index + run] == data[index]:
            run += 1
        value = data[index]
        if run > 1 or value >= 0xC0:
            out += bytes([0xC0 | run, value])
        else:
            out.append(value)
        index += run
    return bytes(out)


def pack_bits(values, bits, line_bytes):
    out = bytearray(line_bytes)
    per_byte = 8 // bits
    for x, value in enumerate(values):
        out[x // per_byte] |= int(value) << (8 - bits * (x % per_byte + 1))
    return bytes(out)


def write_pcx(path, planes, bits, width, height, rle, manufacturer=10, version=5, grey=False, trailing=True,
              window=(0, 0), padding=0):
    rgb = base_rgb(width, height)
    line_bytes = (width * bits + 7) // 8
    line_bytes += line_bytes % 2 + padding
    header_palette = [(0, 0, 0)] * 16
    trailer = b""
    planes_of_row = None
    if planes == 3:
        planes_of_row = lambda y: [bytes(rgb[y, :, c]) + bytes(line_bytes - width) for c in range(3)]
    elif bits == 8:
        if trailing:
            palette = shuffled_palette(256)
            indexes = nearest_indexes(rgb, palette)
            trailer = b"\x0c" + b"".join(bytes(entry) for entry in palette)
        else:
            indexes = grey_of(rgb)
        planes_of_row = lambda y: [bytes(indexes[y]) + bytes(line_bytes - width)]
    else:
        colours = 1 << (bits * planes)
        if colours == 2:
            palette = [(0, 0, 0), (255, 255, 255)]
            indexes = (grey_of(rgb) > 110).astype(numpy.uint8)
        elif version == 3:
            palette = VERSION3_PALETTE
            indexes = nearest_indexes(rgb, palette)
        elif grey:
            palette = [(17 * i, 17 * i, 17 * i) for i in range(16)]
            indexes = nearest_indexes(rgb, palette)
        else:
            palette = shuffled_palette(colours)
            indexes = nearest_indexes(rgb, palette)
        header_palette = (palette + [(0, 0, 0)] * 16)[:16]
        if planes == 1:
            planes_of_row = lambda y: [pack_bits(indexes[y], bits, line_bytes)]
        else:
            planes_of_row = lambda y: [pack_bits((indexes[y] >> plane) & 1, 1, line_bytes) for plane in range(4)]
    rows = [b"".join(planes_of_row(y)) for y in range(height)]
    x0, y0 = window
    header = struct.pack("<BBBBHHHHHH", manufacturer, version, 1 if rle else 0, bits, x0, y0, x0 + width - 1,
                         y0 + height - 1, 72, 72)
    header += b"".join(bytes(entry) for entry in header_palette)
    header += struct.pack("<BBHH", 0, planes, line_bytes, 2 if grey else 1)
    header += bytes(128 - len(header))
    with open(path, "wb") as out:
        out.write(header + b"".join(pcx_rle(row) if rle else row for row in rows) + trailer)


def pcx_variants():
    """(name, keyword arguments) of every variant. A file that neither Pillow nor
    convert reads is compared with the decode of its twin: the same picture in
    the variant the name gives with "_rle" and manufacturer 10."""
    for rle in (True, False):
        coding = "rle" if rle else "raw"
        for planes, bits in ((1, 1), (1, 2), (1, 4), (4, 1), (1, 8), (3, 8)):
            yield f"p{planes}b{bits}_{coding}", dict(planes=planes, bits=bits, rle=rle)
        yield f"p1b8_grey_{coding}", dict(planes=1, bits=8, rle=rle, grey=True, trailing=False)
    yield "p1b4_greyinfo_rle", dict(planes=1, bits=4, rle=True, grey=True)
    yield "p3b8_m205_rle", dict(planes=3, bits=8, rle=True, manufacturer=205)
    yield "p1b8_m205_rle", dict(planes=1, bits=8, rle=True, manufacturer=205)
    yield "p1b4_v3_rle", dict(planes=1, bits=4, rle=True, version=3)
    yield "p4b1_v3_rle", dict(planes=4, bits=1, rle=True, version=3)
    yield "p1b1_v3_rle", dict(planes=1, bits=1, rle=True, version=3)
    yield "p3b8_window_rle", dict(planes=3, bits=8, rle=True, window=(10, 7), padding=2)
    yield "p4b1_window_raw", dict(planes=4, bits=1, rle=False, window=(3, 300), padding=2)


# --- references ------------------------------------------------------------------

def requantise5(image):
    """A decode whose 5-bit components a library widened its own way, widened
    as the reader's 15-bit pixels are: (v << 3) | (v >> 2)."""
    values = numpy.asarray(image.convert("RGB")).astype(numpy.uint16)
    five = (values * 31 + 127) // 255
    return Image.fromarray(((five << 3) | (five >> 2)).astype(numpy.uint8), "RGB")


def requantise_map5(image):
    """The same for colour map entries, which the reader widens as v << 3."""
    values = numpy.asarray(image.convert("RGB")).astype(numpy.uint16)
    return Image.fromarray((((values * 31 + 127) // 255) << 3).astype(numpy.uint8), "RGB")


def decode_independently(path, use_pillow, use_magick, sibling):
    if use_pillow:
        try:
            with Image.open(path) as image:
                image.load()
                return image.convert("RGB"), "pillow"
        except Exception:  # a variant Pillow does not read: ImageMagick's turn
            pass
    if use_magick:
        with tempfile.TemporaryDirectory() as scratch:
            target = os.path.join(scratch, "decoded.png")
            made = subprocess.run(["convert", path, "-auto-orient", "-alpha", "off", "PNG24:" + target],
                                  capture_output=True)
            if made.returncode == 0:
                with Image.open(target) as image:
                    return image.convert("RGB"), "convert"
    # Neither reads this file: the same picture, run-length encoded, is decoded.
    reference, decoder = decode_independently(sibling, True, True, None)
    return reference, decoder + " of " + os.path.basename(sibling)


def write_references(path, stem, use_pillow=True, use_magick=True, widen=None, sibling=None):
    reference, decoder = decode_independently(path, use_pillow, use_magick, sibling)
    if widen is not None:
        reference = widen(reference)
    reference.save(stem + ".ref.png")
    compressed = io.BytesIO()
    reference.save(compressed, "JPEG", quality=90, subsampling=2)
    compressed.seek(0)
    with Image.open(compressed) as round_trip:
        round_trip.convert("RGB").save(stem + ".refjpeg.png")
    return decoder


def pcx_twin(name):
    return name.replace("_raw", "_rle").replace("_m205", "")


def main():
    folder = sys.argv[1]
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 96
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 64
    seeds = sys.argv[4:] == ["seeds"]
    wanted = set() if seeds else set(sys.argv[4:])
    wanted |= {pcx_twin(name) for name in wanted}
    targa = [(variant, False) for variant in targa_variants()]
    targa += [(variant, True) for variant in RIGHT_TO_LEFT_VARIANTS]
    for (image_type, depth, map_size, packet_pixels), right_to_left in targa:
        for top_down in (False, True):
            name = (f"t{image_type}_d{depth}" + (f"_map{map_size}" if map_size else "") +
                    (f"_cross{packet_pixels}" if packet_pixels else "") + ("_top" if top_down else "_bottom") +
                    ("_right" if right_to_left else ""))
            if wanted and name not in wanted:
                continue
            stem = os.path.join(folder, name)
            crossing = write_targa(stem + ".tga", image_type, depth, width, height, top_down, map_size, packet_pixels,
                                   right_to_left)
            decoder = "-"
            if not seeds:
                widen = None
                if image_type in (2, 10) and depth in (15, 16):
                    widen = requantise5
                elif image_type in (1, 9) and map_size in (15, 16):
                    widen = requantise_map5
                # Pillow reads past no colour map of 15-bit entries, taking it for pixels.
                decoder = write_references(stem + ".tga", stem, use_pillow=map_size != 15, widen=widen)
            print(name, decoder, *crossing)
    # Twins first: references of other files may come from them.
    variants = sorted(pcx_variants(), key=lambda variant: pcx_twin(variant[0]) != variant[0])
    for name, arguments in variants:
        if wanted and name not in wanted:
            continue
        stem = os.path.join(folder, name)
        write_pcx(stem + ".pcx", width=width, height=height, **arguments)
        decoder = "-"
        if not seeds:
            # Pillow runs every PCX file through its run-length decoder, encoded or
            # not; convert shows 1-bit files with black and white swapped.
            one_bit = arguments["planes"] == 1 and arguments["bits"] == 1
            decoder = write_references(stem + ".pcx", stem, use_pillow=arguments["rle"], use_magick=not one_bit,
                                       sibling=os.path.join(folder, pcx_twin(name) + ".pcx"))
        print(name, decoder)


main()
