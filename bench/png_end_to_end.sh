#!/usr/bin/env bash
# A whole conversion of a 4000 x 3000 RGB PNG: Tavrune beside ImageMagick's
# convert to JPEG followed by dcmtk's img2dcm, in one hyperfine run, then the
# peak RSS of Tavrune's conversion from /usr/bin/time -v.
#   bench/png_end_to_end.sh [BUILD_DIR] [WORK_DIR]
# BUILD_DIR holds a release build of Tavrune and tavrune_param (default
# build/release, configured and built when missing).
set -euo pipefail
source "$(dirname "$0")/setup.sh"

# A photo-like picture: slow gradients, a bright disc, a dark band and a little
# noise, 8-bit RGB, zlib level 6 with the encoder's own filter choice per row.
if [ ! -f "$work/big.png" ]; then
  /usr/bin/python3 - "$work/big.png" <<'EOF'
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
Image.fromarray(numpy.clip(numpy.rint(rgb), 0, 255).astype(numpy.uint8), "RGB").save(sys.argv[1], compress_level=6)
EOF
fi

first=$("$param" p1 --patient-id BENCH-PNG)
second=$("$param" p2 --source "$work/big.png" --output "$work/big_tavrune.dcm")
# Tavrune ends with 232 (ladder code 1000) on success; hyperfine is told to
# accept it, so the conversion is checked once here.
status=0
"$work/Tavrune" "$first" "$second" || status=$?
[ "$status" -eq 232 ] || { echo "conversion failed with status $status" >&2; exit 1; }

echo "== 4000x3000 RGB PNG ($(stat -c %s "$work/big.png") bytes): Tavrune vs convert + img2dcm"
hyperfine --ignore-failure --warmup 2 --runs 10 --export-markdown "$work/png.md" \
  -n Tavrune "$work/Tavrune $first $second" \
  -n "convert + img2dcm" "/usr/bin/convert $work/big.png $work/big_convert.jpg && img2dcm $work/big_convert.jpg $work/big_img2dcm.dcm"
# The exit status 232 would end the script through pipefail, hence the "|| true".
rss=$( (/usr/bin/time -v "$work/Tavrune" "$first" "$second" 2>&1 >/dev/null || true) |
  awk -F': ' '/Maximum resident set size/ {print $2}')
echo "peak RSS Tavrune: $rss KB ($((rss / 1024)) MB; the 24-bit bitmap alone is $((4000 * 3000 * 3 / 1024 / 1024)) MB)"
