"""Decodes PNG files with Pillow, as the independent reader of the PNG reader
tests: each FILE becomes FILE.rgb (RGB bytes, rows from the top) and one line
"FILE WIDTH HEIGHT" on standard output, or "FILE error MESSAGE". Grey samples
that Pillow keeps at 16 bits are brought to 8 bits as v * 255 // 65535."""
import sys

import numpy
from PIL import Image

for path in sys.argv[1:]:
    try:
        with Image.open(path) as image:
            image.load()
            if image.mode in ("I", "I;16", "I;16B"):
                grey = (numpy.asarray(image).astype(numpy.uint64) * 255 // 65535).astype(numpy.uint8)
                rgb = numpy.repeat(grey[:, :, None], 3, axis=2)
            else:
                rgb = numpy.asarray(image.convert("RGB"))
            with open(path + ".rgb", "wb") as out:
                out.write(rgb.astype(numpy.uint8).tobytes())
            print(path, image.size[0], image.size[1])
    except Exception as error:  # reported to the test, which decides
        print(path, "error", str(error).replace("\n", " "))
