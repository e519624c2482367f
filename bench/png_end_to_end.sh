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
  write_photo "$work/big.png" compress_level=6
fi

first=$("$param" p1 --patient-id BENCH-PNG)
second=$("$param" p2 --source "$work/big.png" --output "$work/big_tavrune.dcm")
check_conversion "$first" "$second"

echo "== 4000x3000 RGB PNG ($(stat -c %s "$work/big.png") bytes): Tavrune vs convert + img2dcm"
hyperfine --ignore-failure --warmup 2 --runs 10 --export-markdown "$work/png.md" \
  -n Tavrune "$work/Tavrune $first $second" \
  -n "convert + img2dcm" "/usr/bin/convert $work/big.png $work/big_convert.jpg && img2dcm $work/big_convert.jpg $work/big_img2dcm.dcm"
rss=$(peak_rss "$work/Tavrune" "$first" "$second")
echo "peak RSS Tavrune: $rss KB ($((rss / 1024)) MB; the 24-bit bitmap alone is $((4000 * 3000 * 3 / 1024 / 1024)) MB)"
