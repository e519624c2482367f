#!/usr/bin/env bash
# Every converted picture format at 4000 x 3000 (PNG, BMP, Targa, PCX, TIFF,
# PSD) with Tavrune after and, when a second build is given, before a change,
# beside ImageMagick's convert to JPEG (quality 90) followed by dcmtk's img2dcm,
# one hyperfine run per format; then the throughput of two conversions at once
# against one at a time (24 PNG pictures of 3 megapixels), and the 1 KB
# run-length BMP that declares 18000 x 18000 pixels (refused by the default
# ceiling, then converted with the ceiling raised), with peak RSS.
#   bench/streamed_formats.sh [BUILD_DIR] [WORK_DIR] [BEFORE_BUILD_DIR]
# BUILD_DIR holds a release build of Tavrune and tavrune_param (default
# build/release, built when missing); BEFORE_BUILD_DIR a build of Tavrune to
# compare with (none by default).
set -euo pipefail
before_dir=${3:-}
source "$(dirname "$0")/setup.sh"
if [ -n "$before_dir" ]; then
  mkdir -p "$work/before"
  cp "$(realpath "$before_dir")/Tavrune" "$work/before/Tavrune"
fi
runs=${RUNS:-10}

# The photo as each format: Pillow writes the PNG (level 6), the bottom-up
# 24-bit BMP, the bottom-up uncompressed Targa and the run-length PCX; libtiff's
# tiffcp the LZW TIFF with predictor 2; ImageMagick the run-length PSD.
[ -f "$work/big.png" ] || write_photo "$work/big.png"
[ -f "$work/big.bmp" ] || write_photo "$work/big.bmp"
[ -f "$work/big.tga" ] || write_photo "$work/big.tga"
[ -f "$work/big.pcx" ] || write_photo "$work/big.pcx"
if [ ! -f "$work/big.tif" ] || [ ! -f "$work/big.psd" ]; then
  write_photo "$work/big_plain.tif"
  tiffcp -c lzw:2 "$work/big_plain.tif" "$work/big.tif"
  /usr/bin/convert "$work/big_plain.tif" -compress RLE "$work/big.psd"
  rm -f "$work/big_plain.tif"
fi

first=$("$param" p1 --patient-id BENCH-FORMATS)
for kind in png bmp tga pcx tif psd; do
  second=$("$param" p2 --source "$work/big.$kind" --output "$work/big_${kind}_tavrune.dcm")
  check_conversion "$first" "$second" "$kind"
  source_name="$work/big.$kind"
  [ "$kind" = psd ] && source_name="$work/big.psd[0]"
  commands=(-n "Tavrune $kind" "$work/Tavrune $first $second")
  [ -n "$before_dir" ] && commands+=(-n "before $kind" "$work/before/Tavrune $first $second")
  commands+=(-n "convert + img2dcm $kind"
    "/usr/bin/convert '$source_name' -quality 90 $work/big_$kind.jpg && img2dcm $work/big_$kind.jpg $work/big_${kind}_img2dcm.dcm")
  echo "== 4000x3000 $kind ($(stat -c %s "$work/big.$kind") bytes)"
  hyperfine -N --ignore-failure --warmup 1 --runs "$runs" --export-markdown "$work/formats_$kind.md" "${commands[@]}"
  echo "peak RSS Tavrune $kind: $(peak_rss "$work/Tavrune" "$first" "$second") KB"
done

# 24 PNG pictures of 2000 x 1500 (3 megapixels), converted one at a time and two
# at once; throughput ratio = sequential time / time two at once.
mkdir -p "$work/batch"
if [ ! -f "$work/batch/p23.png" ]; then
  /usr/bin/python3 - "$work/batch" <<'PYTHON'
import sys
from PIL import Image
with Image.open(sys.argv[1] + "/../big.png") as big:
    for index in range(24):
        left, top = (index % 4) * 500, (index // 4) * 250
        big.crop((left, top, left + 2000, top + 1500)).save(f"{sys.argv[1]}/p{index:02d}.png")
PYTHON
fi
: > "$work/batch/commands"
for index in $(seq -w 0 23); do
  echo "$work/Tavrune $first $("$param" p2 --source "$work/batch/p$index.png" --output "$work/batch/p$index.dcm")" \
    >> "$work/batch/commands"
done
batch=(-n "one at a time" "xargs -P 1 -L 1 sh -c '\$0 \"\$@\" || true' < $work/batch/commands"
  -n "two at once" "xargs -P 2 -L 1 sh -c '\$0 \"\$@\" || true' < $work/batch/commands")
if [ -n "$before_dir" ]; then
  sed "s|$work/Tavrune |$work/before/Tavrune |" "$work/batch/commands" > "$work/batch/commands_before"
  batch+=(-n "before, one at a time" "xargs -P 1 -L 1 sh -c '\$0 \"\$@\" || true' < $work/batch/commands_before"
    -n "before, two at once" "xargs -P 2 -L 1 sh -c '\$0 \"\$@\" || true' < $work/batch/commands_before")
fi
echo "== 24 PNG pictures of 3 megapixels: one at a time, two at once"
hyperfine --ignore-failure --warmup 1 --runs 5 --export-markdown "$work/batch.md" "${batch[@]}"

# 18000 x 18000 8-bit run-length BMP of 1 KB: runs for the first rows, then the
# end-of-bitmap mark.
/usr/bin/python3 - "$work/huge_rle.bmp" <<'PYTHON'
import struct, sys
data = b"".join(b"\xff\x07\xff\x07\x00\x00" for _ in range(64)) + b"\x00\x01"
palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
info = struct.pack("<IiiHHIIiiII", 40, 18000, 18000, 1, 8, 1, len(data), 2835, 2835, 2, 0)
offset = 14 + len(info) + len(palette)
with open(sys.argv[1], "wb") as out:
    out.write(b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data)
PYTHON
huge_second=$("$param" p2 --source "$work/huge_rle.bmp" --output "$work/huge_tavrune.dcm")
echo "== 18000 x 18000 run-length BMP ($(stat -c %s "$work/huge_rle.bmp") bytes), default ceiling"
hyperfine -N --ignore-failure --warmup 1 --runs "$runs" "$work/Tavrune $first $huge_second"
status=0
"$work/Tavrune" "$first" "$huge_second" || status=$?
echo "status $status (207 is ladder code 1999); peak RSS: $(peak_rss "$work/Tavrune" "$first" "$huge_second") KB"
mkdir -p "$work/raised"
cp "$work/Tavrune" "$work/raised/Tavrune"
printf '[Tavrune]\nMaxPictureMegapixels=400\n' > "$work/raised/Tavrune.ini"
raised_second=$("$param" p2 --source "$work/huge_rle.bmp" --output "$work/raised/huge.dcm")
status=0
/usr/bin/time -f "%e s, peak RSS %M KB" "$work/raised/Tavrune" "$first" "$raised_second" || status=$?
echo "ceiling raised to 400 megapixels: status $status (232 is ladder code 1000)"
