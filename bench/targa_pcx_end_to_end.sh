#!/usr/bin/env bash
# Whole conversions of a 4000 x 3000 photo-like picture stored as run-length
# Targa (type 10, 24 bits) and as run-length PCX (3 planes of 8 bits): Tavrune
# beside ImageMagick's convert to JPEG (quality 90) followed by dcmtk's img2dcm,
# all four in one hyperfine run, then the peak RSS of every program involved.
#   bench/targa_pcx_end_to_end.sh [BUILD_DIR] [WORK_DIR]
# BUILD_DIR holds a release build of Tavrune and tavrune_param (default
# build/release, configured and built when missing).
set -euo pipefail
source "$(dirname "$0")/setup.sh"

# The picture of the PNG benchmark (slow gradients, a bright disc, a dark band,
# a little noise), written by Pillow: Targa with its run-length packets, PCX
# with its run-length rows.
if [ ! -f "$work/big.tga" ] || [ ! -f "$work/big.pcx" ]; then
  /usr/bin/python3 - "$work/big.tga" "$work/big.pcx" <<'PYTHON'
import sys
import numpy
from PIL import Image
width, height = 4000, 3000
y, x = numpy.mgrid[0:height, 0:width].astype(numpy.float32)
red = 40 + 160 * x / width + 30 * numpy.sin(y / 170)
green = 60 + 120 * y / height + 25 * numpy.cos((x + y) / 230)
blue = 90 + 80 * numpy.sin(x / 400) * numpy.cos(y / 300)
rgb = numpy.stack([red, green, blue], axis=2)
rgb[(x - 2600) ** 2 + (y - 1200) ** 2 < 600 ** 2] += (50, 40, 20)
rgb[(y > 2200) & (y < 2500)] *= (0.5, 0.5, 0.6)
rgb += numpy.random.default_rng(7).integers(-3, 5, size=rgb.shape)
image = Image.fromarray(numpy.clip(numpy.rint(rgb), 0, 255).astype(numpy.uint8), "RGB")
image.save(sys.argv[1], compression="tga_rle")
image.save(sys.argv[2])
PYTHON
fi

first=$("$param" p1 --patient-id BENCH-TGA-PCX)
for format in tga pcx; do
  second=$("$param" p2 --source "$work/big.$format" --output "$work/big_${format}_tavrune.dcm")
  declare "second_$format=$second"
  # Tavrune ends with 232 (ladder code 1000) on success; hyperfine is told to
  # accept it, so each conversion is checked once here.
  status=0
  "$work/Tavrune" "$first" "$second" || status=$?
  [ "$status" -eq 232 ] || { echo "$format conversion failed with status $status" >&2; exit 1; }
done

echo "== 4000x3000 RGB: run-length Targa ($(stat -c %s "$work/big.tga") bytes) and PCX ($(stat -c %s "$work/big.pcx") bytes)"
hyperfine --ignore-failure --warmup 1 --runs 10 --export-markdown "$work/targa_pcx.md" \
  -n "Tavrune TGA" "$work/Tavrune $first $second_tga" \
  -n "convert + img2dcm TGA" \
  "/usr/bin/convert $work/big.tga -quality 90 $work/big_tga.jpg && img2dcm $work/big_tga.jpg $work/big_tga_img2dcm.dcm" \
  -n "Tavrune PCX" "$work/Tavrune $first $second_pcx" \
  -n "convert + img2dcm PCX" \
  "/usr/bin/convert $work/big.pcx -quality 90 $work/big_pcx.jpg && img2dcm $work/big_pcx.jpg $work/big_pcx_img2dcm.dcm"

peak() { (/usr/bin/time -v "$@" 2>&1 >/dev/null || true) | awk -F': ' '/Maximum resident set size/ {print $2}'; }
for format in tga pcx; do
  second_name="second_$format"
  tavrune=$(peak "$work/Tavrune" "$first" "${!second_name}")
  convert=$(peak /usr/bin/convert "$work/big.$format" -quality 90 "$work/big_$format.jpg")
  img2dcm=$(peak img2dcm "$work/big_$format.jpg" "$work/big_${format}_img2dcm.dcm")
  echo "peak RSS $format: Tavrune $tavrune KB; convert $convert KB, img2dcm $img2dcm KB (the 24-bit bitmap alone is $((4000 * 3000 * 3 / 1024)) KB)"
done
