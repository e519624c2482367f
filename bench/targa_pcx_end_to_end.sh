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
  write_photo "$work/big.tga" compression=tga_rle
  write_photo "$work/big.pcx"
fi

first=$("$param" p1 --patient-id BENCH-TGA-PCX)
for format in tga pcx; do
  second=$("$param" p2 --source "$work/big.$format" --output "$work/big_${format}_tavrune.dcm")
  declare "second_$format=$second"
  check_conversion "$first" "$second" "$format"
done

echo "== 4000x3000 RGB: run-length Targa ($(stat -c %s "$work/big.tga") bytes) and PCX ($(stat -c %s "$work/big.pcx") bytes)"
hyperfine --ignore-failure --warmup 1 --runs 10 --export-markdown "$work/targa_pcx.md" \
  -n "Tavrune TGA" "$work/Tavrune $first $second_tga" \
  -n "convert + img2dcm TGA" \
  "/usr/bin/convert $work/big.tga -quality 90 $work/big_tga.jpg && img2dcm $work/big_tga.jpg $work/big_tga_img2dcm.dcm" \
  -n "Tavrune PCX" "$work/Tavrune $first $second_pcx" \
  -n "convert + img2dcm PCX" \
  "/usr/bin/convert $work/big.pcx -quality 90 $work/big_pcx.jpg && img2dcm $work/big_pcx.jpg $work/big_pcx_img2dcm.dcm"

for format in tga pcx; do
  second_name="second_$format"
  tavrune=$(peak_rss "$work/Tavrune" "$first" "${!second_name}")
  convert=$(peak_rss /usr/bin/convert "$work/big.$format" -quality 90 "$work/big_$format.jpg")
  img2dcm=$(peak_rss img2dcm "$work/big_$format.jpg" "$work/big_${format}_img2dcm.dcm")
  echo "peak RSS $format: Tavrune $tavrune KB; convert $convert KB, img2dcm $img2dcm KB (the 24-bit bitmap alone is $((4000 * 3000 * 3 / 1024)) KB)"
done
