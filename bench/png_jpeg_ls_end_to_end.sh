#!/usr/bin/env bash
# A 4000 x 3000 RGB PNG stored losslessly as JPEG-LS: Tavrune with
# DcmStillCompression=JpegLsLossless beside ImageMagick's convert to BMP, dcmtk's
# img2dcm and dcmcjpls, in one hyperfine run; then the peak RSS of the JPEG-LS
# conversion beside that of the default baseline JPEG conversion of the same
# picture, from /usr/bin/time -v.
#   bench/png_jpeg_ls_end_to_end.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
source "$(dirname "$0")/setup.sh"

if [ ! -f "$work/big.png" ]; then
  write_photo "$work/big.png" compress_level=6
fi
# The settings file lies beside the executable: the lossless converter gets a
# folder of its own so the other benchmarks keep the default.
mkdir -p "$work/jpeg_ls"
cp "$work/Tavrune" "$work/jpeg_ls/Tavrune"
printf '[Tavrune]\nDcmStillCompression=JpegLsLossless\n' >"$work/jpeg_ls/Tavrune.ini"

first=$("$param" p1 --patient-id BENCH-JLS)
second=$("$param" p2 --source "$work/big.png" --output "$work/big_jpeg_ls.dcm")
baseline_second=$("$param" p2 --source "$work/big.png" --output "$work/big_baseline.dcm")
status=0
"$work/jpeg_ls/Tavrune" "$first" "$second" || status=$?
[ "$status" -eq 232 ] || { echo "JPEG-LS conversion failed with status $status" >&2; exit 1; }
check_conversion "$first" "$baseline_second" baseline
dcmdump +P 0002,0010 "$work/big_jpeg_ls.dcm"

peers="/usr/bin/convert $work/big.png BMP3:$work/big_convert.bmp && img2dcm -i BMP $work/big_convert.bmp \
$work/big_img2dcm.dcm && dcmcjpls $work/big_img2dcm.dcm $work/big_dcmcjpls.dcm"
echo "== 4000x3000 RGB PNG ($(stat -c %s "$work/big.png") bytes) to JPEG-LS: Tavrune vs convert + img2dcm + dcmcjpls"
hyperfine --ignore-failure --warmup 1 --runs 5 --export-markdown "$work/png_jpeg_ls.md" \
  -n "Tavrune JPEG-LS" "$work/jpeg_ls/Tavrune $first $second" \
  -n "convert + img2dcm + dcmcjpls" "$peers"
echo "JPEG-LS file $(stat -c %s "$work/big_jpeg_ls.dcm") bytes, dcmcjpls file $(stat -c %s "$work/big_dcmcjpls.dcm") bytes"
ls_rss=$(peak_rss "$work/jpeg_ls/Tavrune" "$first" "$second")
jpeg_rss=$(peak_rss "$work/Tavrune" "$first" "$baseline_second")
echo "peak RSS JPEG-LS: $ls_rss KB; baseline JPEG: $jpeg_rss KB; the 24-bit bitmap alone is \
$((4000 * 3000 * 3 / 1024)) KB"
