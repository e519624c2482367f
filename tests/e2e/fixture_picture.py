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
    """CIE L*a*b* relative to the D50 white, from L* in 0..100 and signed a*, b*, to
    8-bit sRGB (0..255): the CIE inverse to XYZ, the Bradford adaptation to D65 and
    (the matrix B. Lindbloom publishes), the sRGB standard's matrix and transfer
    curve, clamped and rounded."""
    epsilon, kappa = 216 / 24389, 24389 / 27
    fy = (big_l + 16) / 116
    fx = fy + a / 500
    fz = fy - b / 200
    xr = numpy.where(fx ** 3 > epsilon, fx ** 3, (116 * fx - 16) / kappa)
    yr = numpy.where(big_l > kappa * epsilon, fy ** 3, big_l / kappa)
    zr = numpy.where(fz ** 3 > epsilon, fz ** 3, (116 * fz - 16) / kappa)
    d50 = numpy.stack([xr * 0.96422, yr, zr * 0.82521], axis=-1)
    bradford = numpy.array([[0.9555766, -0.0230393, 0.0631636],
                            [-0.0282895, 1.0099416, 0.0210077],
                            [0.0122982, -0.0204830, 1.3299098]])
    srgb = numpy.array([[3.2406, -1.5372, -0.4986],
                        [-0.9689, 1.8758, 0.0415],
                        [0.0557, -0.2040, 1.0570]])
    linear = numpy.clip(d50 @ (srgb @ bradford).T, 0, 1)
    encoded = numpy.where(linear <= 0.0031308, 12.92 * linear, 1.055 * linear ** (1 / 2.4) - 0.055)
    return numpy.clip(numpy.rint(255 * encoded), 0, 255)
