#!/usr/bin/env bash
# Whole conversions of the TIFF forms scanners, cameras and editors write: the
# 4000 x 3000 photo-like picture as a Deflate TIFF with horizontal differencing
# (strips) and as a tiled JPEG TIFF (YCbCr 2x2, 256 x 256 tiles), and a 5000 x
# 7000 Group 4 page; Tavrune beside ImageMagick's convert to JPEG (quality 90)
# followed by dcmtk's img2dcm, all in one hyperfine run, then the peak RSS of
# each from /usr/bin/time -v.
#   bench/tiff_variants_end_to_end.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
source "$(dirname "$0")/setup.sh"

# libtiff's tiffcp writes every file, from a plain picture of Pillow's.
if [ ! -f "$work/deflate.tif" ] || [ ! -f "$work/jpeg_tiles.tif" ] || [ ! -f "$work/page_g4.tif" ]; then
  write_photo "$work/variants_plain.tif"
  tiffcp -c zip:2 "$work/variants_plain.tif" "$work/deflate.tif"
  tiffcp -c jpeg:90 -t -w 256 -l 256 "$work/variants_plain.tif" "$work/jpeg_tiles.tif"
  write_page "$work/page_plain.tif"
  tiffcp -c g4 "$work/page_plain.tif" "$work/page_g4.tif"
  rm -f "$work/variants_plain.tif" "$work/page_plain.tif"
fi

first=$("$param" p1 --patient-id BENCH-TIFF-VARIANTS)
names=(deflate jpeg_tiles page_g4)
declare -A second
for name in "${names[@]}"; do
  second[$name]=$("$param" p2 --source "$work/$name.tif" --output "$work/${name}_tavrune.dcm")
  check_conversion "$first" "${second[$name]}" "$name"
done

echo "== deflate.tif $(stat -c %s "$work/deflate.tif") bytes, jpeg_tiles.tif $(stat -c %s "$work/jpeg_tiles.tif")" \
  "bytes, page_g4.tif $(stat -c %s "$work/page_g4.tif") bytes"
commands=()
for name in "${names[@]}"; do
  commands+=(-n "Tavrune $name" "$work/Tavrune $first ${second[$name]}")
  commands+=(-n "convert + img2dcm $name"
    "/usr/bin/convert $work/$name.tif -quality 90 $work/$name.jpg && img2dcm $work/$name.jpg $work/${name}_img2dcm.dcm")
done
hyperfine --ignore-failure --warmup 1 --runs 5 --export-markdown "$work/tiff_variants.md" "${commands[@]}"
# The convert + img2dcm figure is the larger of its two steps.
for name in "${names[@]}"; do
  ours=$(peak_rss "$work/Tavrune" "$first" "${second[$name]}")
  convert_rss=$(peak_rss /usr/bin/convert "$work/$name.tif" -quality 90 "$work/$name.jpg")
  img2dcm_rss=$(peak_rss img2dcm "$work/$name.jpg" "$work/${name}_img2dcm.dcm")
  pair=$((convert_rss > img2dcm_rss ? convert_rss : img2dcm_rss))
  echo "peak RSS $name: Tavrune $ours KB, convert $convert_rss KB, img2dcm $img2dcm_rss KB" \
    "(ratio $(awk "BEGIN {printf \"%.2f\", $ours / $pair}"))"
done
