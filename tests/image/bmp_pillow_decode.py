"""Decodes picture files with Pillow, as the independent reader of the bitmap
tests: each FILE becomes FILE.rgba (RGBA bytes, rows from the top) and one line
"FILE WIDTH HEIGHT" on standard output, or "FILE error MESSAGE"."""
import sys

from PIL import Image

for path in sys.argv[1:]:
    try:
        with Image.open(path) as image:
            image.load()
            rgba = image.convert("RGBA")
            with open(path + ".rgba", "wb") as out:
                out.write(rgba.tobytes())
            print(path, rgba.size[0], rgba.size[1])
    except Exception as error:  # reported to the test, which decides
        print(path, "error", str(error).replace("\n", " "))
