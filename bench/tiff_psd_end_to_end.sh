#!/usr/bin/env bash
# Whole conversions of a 4000 x 3000 photo-like RGB picture stored as an LZW TIFF
# with horizontal differencing and as a run-length PSD: Tavrune beside
# ImageMagick's convert to JPEG (quality 90) followed by dcmtk's img2dcm, all
# four in one hyperfine run, then the peak RSS of each from /usr/bin/time -v.
#   bench/tiff_psd_end_to_end.sh [BUILD_DIR] [WORK_DIR]
# BUILD_DIR holds a release build of Tavrune and tavrune_param (default
# build/release, configured and built when missing).
set -euo pipefail
source "$(dirname "$0")/setup.sh"

# The same kind of picture as the PNG benchmark: slow gradients, a bright disc,
# a dark band and a little noise. libtiff's tiffcp writes the TIFF (LZW with
# predictor 2, its default strips of about 8 KB); ImageMagick writes the PSD
# (PackBits rows), so neither file comes from our own test writers.
if [ ! -f "$work/big.tif" ] || [ ! -f "$work/big.psd" ]; then
  /usr/bin/python3 - "$work/big_plain.tif" <<'EOF'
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
Image.fromarray(numpy.clip(numpy.rint(rgb), 0, 255).astype(numpy.uint8), "RGB").save(sys.argv[1])
EOF
  tiffcp -c lzw:2 "$work/big_plain.tif" "$work/big.tif"
  /usr/bin/convert "$work/big_plain.tif" -compress RLE "$work/big.psd"
  rm -f "$work/big_plain.tif"
fi

first=$("$param" p1 --patient-id BENCH-TIFF-PSD)
second_tif=$("$param" p2 --source "$work/big.tif" --output "$work/big_tif_tavrune.dcm")
second_psd=$("$param" p2 --source "$work/big.psd" --output "$work/big_psd_tavrune.dcm")
# Tavrune ends with 232 (ladder code 1000) on success; hyperfine is told to
# accept any status, so each conversion is checked once here.
for second in "$second_tif" "$second_psd"; do
  status=0
  "$work/Tavrune" "$first" "$second" || status=$?
  [ "$status" -eq 232 ] || { echo "conversion failed with status $status" >&2; exit 1; }
done

echo "== 4000x3000 RGB: LZW+predictor TIFF ($(stat -c %s "$work/big.tif") bytes)," \
  "run-length PSD ($(stat -c %s "$work/big.psd") bytes)"
hyperfine --ignore-failure --warmup 1 --runs 8 --export-markdown "$work/tiff_psd.md" \
  -n "Tavrune TIFF" "$work/Tavrune $first $second_tif" \
  -n "convert + img2dcm TIFF" \
  "/usr/bin/convert $work/big.tif -quality 90 $work/big_tif.jpg && img2dcm $work/big_tif.jpg $work/big_tif_img2dcm.dcm" \
  -n "Tavrune PSD" "$work/Tavrune $first $second_psd" \
  -n "convert + img2dcm PSD" \
  "/usr/bin/convert '$work/big.psd[0]' -quality 90 $work/big_psd.jpg && img2dcm $work/big_psd.jpg $work/big_psd_img2dcm.dcm"

# Peak RSS in KB of one command line, run through /usr/bin/time; the pair's
# figure is the larger of its two steps.
peak_rss() {
  (/usr/bin/time -v "$@" 2>&1 >/dev/null || true) | awk -F': ' '/Maximum resident set size/ {print $2}'
}
for kind in tif psd; do
  second_var="second_$kind"
  ours=$(peak_rss "$work/Tavrune" "$first" "${!second_var}")
  source_name="$work/big.$kind"
  [ "$kind" = psd ] && source_name="$work/big.psd[0]"
  convert_rss=$(peak_rss /usr/bin/convert "$source_name" -quality 90 "$work/big_$kind.jpg")
  img2dcm_rss=$(peak_rss img2dcm "$work/big_$kind.jpg" "$work/big_${kind}_img2dcm.dcm")
  pair=$((convert_rss > img2dcm_rss ? convert_rss : img2dcm_rss))
  echo "peak RSS $kind: Tavrune $ours KB, convert $convert_rss KB, img2dcm $img2dcm_rss KB (ratio $(awk "BEGIN {printf \"%.2f\", $ours / $pair}"))"
done
