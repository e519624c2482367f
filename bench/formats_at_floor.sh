#!/usr/bin/env bash
# Every picture format beside what bounds it, in one run: the 4000 x 3000
# photo-like picture as run-length Targa, BMP, run-length PSD, run-length PCX,
# PNG and TIFF (LZW and Deflate with differencing, tiled JPEG), and a Group 4
# page, each converted by Tavrune (and by a build from before a change, when one
# is given); beside them the floor programs of bench/floor_tool.cpp, timed in
# process on data read beforehand: libjpeg-turbo compressing the same pixels
# with our settings, and zlib and libdeflate inflating the PNG's image data.
# Prints the medians, every ratio the formats are held to and each
# conversion's peak RSS.
#   bench/formats_at_floor.sh [BUILD_DIR] [WORK_DIR] [BEFORE_BUILD_DIR]
# BUILD_DIR needs a release build with -DTAVRUNE_BENCH=ON (for floor_tool).
# RUNS sets the runs per command (default 7).
set -euo pipefail
before_dir=${3:-}
source "$(dirname "$0")/setup.sh"
runs=${RUNS:-7}
floor_tool="$build_dir/floor_tool"
[ -x "$floor_tool" ] || { echo "no $floor_tool: configure $build_dir with -DTAVRUNE_BENCH=ON" >&2; exit 1; }
if [ -n "$before_dir" ]; then
  mkdir -p "$work/before"
  cp "$(realpath "$before_dir")/Tavrune" "$work/before/Tavrune"
fi

# The pictures: Pillow writes the PNG (level 6), the run-length Targa, the
# bottom-up BMP, the run-length PCX and the pixels for the compressor; libtiff's
# tiffcp the TIFFs; ImageMagick the run-length PSD.
floor="$work/floor"
mkdir -p "$floor"
if [ ! -f "$floor/g4.tif" ]; then
  write_photo "$floor/photo.png" compress_level=6
  write_photo "$floor/rle.tga" compression=tga_rle
  write_photo "$floor/photo.bmp"
  write_photo "$floor/rle.pcx"
  write_photo "$floor/plain.tif"
  tiffcp -c lzw:2 "$floor/plain.tif" "$floor/lzw.tif"
  tiffcp -c zip:2 "$floor/plain.tif" "$floor/deflate.tif"
  tiffcp -c jpeg:90 -t -w 256 -l 256 "$floor/plain.tif" "$floor/jpeg_tiles.tif"
  /usr/bin/convert "$floor/plain.tif" -compress RLE "$floor/rle.psd"
  write_page "$floor/page.tif"
  tiffcp -c g4 "$floor/page.tif" "$floor/g4.tif"
  /usr/bin/python3 -c "
import sys, numpy
from PIL import Image
numpy.asarray(Image.open(sys.argv[1]))[:, :, ::-1].tofile(sys.argv[2])" "$floor/photo.png" "$floor/photo.bgr"
  rm -f "$floor/plain.tif" "$floor/page.tif"
fi

sources=(rle.tga photo.bmp rle.psd rle.pcx photo.png lzw.tif deflate.tif jpeg_tiles.tif g4.tif)
first=$("$param" p1 --patient-id BENCH-FLOOR)
commands=()
for source_name in "${sources[@]}"; do
  second=$("$param" p2 --source "$floor/$source_name" --output "$floor/$source_name.dcm")
  check_conversion "$first" "$second" "$source_name"
  commands+=(-n "$source_name" "$work/Tavrune $first $second")
  [ -n "$before_dir" ] && commands+=(-n "before $source_name" "$work/before/Tavrune $first $second")
done

echo "== floor programs, in process, median of $runs"
compress=$("$floor_tool" compress "$floor/photo.bgr" 4000 3000 "$runs")
zlib=$("$floor_tool" inflate zlib "$floor/photo.png" "$runs")
libdeflate=$("$floor_tool" inflate libdeflate "$floor/photo.png" "$runs")
echo "compressor alone $compress ms; inflating the PNG's image data: zlib $zlib ms, libdeflate $libdeflate ms"

echo "== conversions, median of $runs ($(uptime | sed 's/.*load/load/'))"
hyperfine -N --ignore-failure --warmup 1 --runs "$runs" --style basic \
  --export-json "$floor/conversions.json" "${commands[@]}" >/dev/null 2>&1

/usr/bin/python3 - "$floor/conversions.json" "$compress" "$libdeflate" <<'PYTHON'
import json, sys
results = {r["command"]: r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"]}
compress, libdeflate = float(sys.argv[2]), float(sys.argv[3])
for name, median in results.items():
    print(f"{name:24} {median:8.1f} ms")
print()
def ratio(text, value, bar):
    print(f"{text:52} {value:5.2f}  (bar {bar})")
ratio("PCX / Targa", results["rle.pcx"] / results["rle.tga"], "<= 1.2")
ratio("PSD / Targa", results["rle.psd"] / results["rle.tga"], "<= 1.2")
ratio("PNG / (libdeflate inflating + compressor alone)", results["photo.png"] / (libdeflate + compress), "<= 1.1")
ratio("Targa / compressor alone", results["rle.tga"] / compress, "<= 1.3")
ratio("BMP / compressor alone", results["photo.bmp"] / compress, "<= 1.3")
for name, median in results.items():
    if not name.startswith("before ") and "before " + name in results:
        ratio(f"{name} / before", median / results["before " + name], "<= 1.05")
PYTHON

echo "== peak RSS"
for source_name in "${sources[@]}"; do
  second=$("$param" p2 --source "$floor/$source_name" --output "$floor/$source_name.dcm")
  line="$source_name: $(peak_rss "$work/Tavrune" "$first" "$second") KB"
  [ -n "$before_dir" ] && line+=", before $(peak_rss "$work/before/Tavrune" "$first" "$second") KB"
  echo "$line"
done
