"""The picture every fixture writer starts from, shared so all formats show the same scene,
and the JPEG round trip their references take."""
import io

import numpy
from PIL import Image


def base_rgb(width, height):
    """Floating-point RGB in 0..1 for every pixel: gradients, a red box, a blue disc, a texture."""
    y, x = numpy.mgrid[0:height, 0:width].astype(numpy.float64)
    red = x / max(width - 1, 1)
    green = y / max(height - 1, 1)
    blue = 0.5 + 0.3 * numpy.sin(x / 5.0) * numpy.cos(y / 7.0)
    rgb = numpy.stack([red, green, blue], axis=2)
    # A red box and a blue disc with hard edges.
    rgb[height // 8:height // 2, width // 12:width * 5 // 12] = (0.98, 0.1, 0.1)
    disc = (x - width * 0.72) ** 2 + (y - height * 0.6) ** 2 < (min(width, height) * 0.28) ** 2
    rgb[disc] = (0.1, 0.1, 0.95)
    return numpy.clip(rgb, 0, 1)


def grey_of(rgb):
    """Floating-point grey of an RGB array, with the weights every fixture uses."""
    return rgb @ numpy.array([0.3, 0.55, 0.15])


def write_reference(rgb, name):
    """NAME.refjpeg.png: the reference through baseline JPEG at quality 90 with
    4:2:0 chroma, as a converted file is."""
    reference = Image.fromarray(numpy.asarray(rgb).astype(numpy.uint8), "RGB")
    compressed = io.BytesIO()
    reference.save(compressed, "JPEG", quality=90, subsampling=2)
    compressed.seek(0)
    with Image.open(compressed) as round_trip:
        round_trip.convert("RGB").save(name + ".refjpeg.png")


def lab_to_rgb(big_l, a, b):
    """The converter's L*a*b* formula, from L* in 0..100 and signed a*, b*: no white
    point scaling, the fixed matrix, no gamma; RGB in 0..255."""
    f = (big_l + 16) / 116
    low = big_l < 7.9996
    y_low = big_l / 903.3
    x = numpy.where(low, y_low + a / 3893.5, (f + a / 500) ** 3)
    y = numpy.where(low, y_low, f ** 3)
    z = numpy.where(low, y_low - b / 1557.4, (f - b / 200) ** 3)
    red = 2.998 * x - 1.458 * y - 0.541 * z
    green = -0.952 * x + 1.893 * y + 0.059 * z
    blue = 0.099 * x - 0.198 * y + 1.099 * z
    return numpy.clip(numpy.rint(255 * numpy.stack([red, green, blue], axis=2)), 0, 255)
