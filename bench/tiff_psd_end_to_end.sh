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
  write_photo "$work/big_plain.tif"
  tiffcp -c lzw:2 "$work/big_plain.tif" "$work/big.tif"
  /usr/bin/convert "$work/big_plain.tif" -compress RLE "$work/big.psd"
  rm -f "$work/big_plain.tif"
fi

first=$("$param" p1 --patient-id BENCH-TIFF-PSD)
second_tif=$("$param" p2 --source "$work/big.tif" --output "$work/big_tif_tavrune.dcm")
second_psd=$("$param" p2 --source "$work/big.psd" --output "$work/big_psd_tavrune.dcm")
check_conversion "$first" "$second_tif"
check_conversion "$first" "$second_psd"

echo "== 4000x3000 RGB: LZW+predictor TIFF ($(stat -c %s "$work/big.tif") bytes)," \
  "run-length PSD ($(stat -c %s "$work/big.psd") bytes)"
hyperfine --ignore-failure --warmup 1 --runs 8 --export-markdown "$work/tiff_psd.md" \
  -n "Tavrune TIFF" "$work/Tavrune $first $second_tif" \
  -n "convert + img2dcm TIFF" \
  "/usr/bin/convert $work/big.tif -quality 90 $work/big_tif.jpg && img2dcm $work/big_tif.jpg $work/big_tif_img2dcm.dcm" \
  -n "Tavrune PSD" "$work/Tavrune $first $second_psd" \
  -n "convert + img2dcm PSD" \
  "/usr/bin/convert '$work/big.psd[0]' -quality 90 $work/big_psd.jpg && img2dcm $work/big_psd.jpg $work/big_psd_img2dcm.dcm"
# The convert + img2dcm figure is the larger of its two steps.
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
