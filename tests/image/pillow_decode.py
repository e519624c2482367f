"""Decodes picture files with Pillow, as the independent reader of the picture
reader tests: each FILE becomes FILE.rgba (RGBA bytes, rows from the top) and
one line "FILE WIDTH HEIGHT" on standard output, or "FILE error MESSAGE". Grey
samples that Pillow keeps at 16 bits are brought to 8 bits as v * 255 // 65535."""
import sys

import numpy
from PIL import Image

for path in sys.argv[1:]:
    try:
        with Image.open(path) as image:
            image.load()
            if image.mode in ("I", "I;16", "I;16B"):
                grey = (numpy.asarray(image).astype(numpy.uint64) * 255 // 65535).astype(numpy.uint8)
                alpha = numpy.full(grey.shape, 255, numpy.uint8)
                rgba = numpy.stack([grey, grey, grey, alpha], axis=2)
            else:
                rgba = numpy.asarray(image.convert("RGBA"))
            with open(path + ".rgba", "wb") as out:
                out.write(rgba.astype(numpy.uint8).tobytes())
            print(path, image.size[0], image.size[1])
    except Exception as error:  # reported to the test, which decides
        print(path, "error", str(error).replace("\n", " "))
