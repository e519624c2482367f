#!/usr/bin/env bash
# Every picture format beside the floor under it, in one run on the 4000 x 3000
# photo-like picture: the floor programs (libjpeg-turbo compressing the picture's
# pixels alone; zlib and libdeflate inflating its PNG's image data alone, each
# the median of format_floor_bench's in-process repetitions) and Tavrune
# converting run-length Targa, BMP, run-length PSD, run-length PCX, PNG and TIFF
# (LZW, Deflate, tiled JPEG, and a 5000 x 7000 Group 4 page) in one hyperfine
# run; then the ratios each format is held to, and each conversion's peak RSS.
# With BEFORE_BUILD_DIR, that build's Tavrune converts every file too.
#   bench/formats_at_floor.sh [BUILD_DIR] [WORK_DIR] [BEFORE_BUILD_DIR]
# RUNS (default 7) sets the runs of each program.
set -euo pipefail
before_dir=${3:-}
source "$(dirname "$0")/setup.sh"
runs=${RUNS:-7}
if [ ! -x "$build_dir/format_floor_bench" ]; then
  cmake -S . -B "$build_dir" -DTAVRUNE_BENCH=ON >/dev/null
  cmake --build "$build_dir" -j "$(nproc)" --target format_floor_bench
fi
if [ -n "$before_dir" ]; then
  mkdir -p "$work/before"
  cp "$(realpath "$before_dir")/Tavrune" "$work/before/Tavrune"
fi

# Pillow writes the PNG (level 6), BMP, run-length Targa and PCX and a plain
# TIFF, from which ImageMagick writes the run-length PSD and libtiff's tiffcp the
# LZW and Deflate TIFFs (horizontal differencing) and the tiled JPEG TIFF.
kinds=(tga bmp psd pcx png lzw.tif deflate.tif jpeg_tiles.tif page_g4.tif)
if [ ! -f "$work/floor_photo.page_g4.tif" ]; then
  write_photo "$work/floor_photo.png"
  write_photo "$work/floor_photo.bmp"
  write_photo "$work/floor_photo.tga" compression=tga_rle
  write_photo "$work/floor_photo.pcx"
  write_photo "$work/floor_plain.tif"
  /usr/bin/convert "$work/floor_plain.tif" -compress RLE "$work/floor_photo.psd"
  tiffcp -c lzw:2 "$work/floor_plain.tif" "$work/floor_photo.lzw.tif"
  tiffcp -c zip:2 "$work/floor_plain.tif" "$work/floor_photo.deflate.tif"
  tiffcp -c jpeg:90 -t -w 256 -l 256 "$work/floor_plain.tif" "$work/floor_photo.jpeg_tiles.tif"
  write_page "$work/floor_page.tif"
  tiffcp -c g4 "$work/floor_page.tif" "$work/floor_photo.page_g4.tif"
  rm -f "$work/floor_plain.tif" "$work/floor_page.tif"
fi

first=$("$param" p1 --patient-id BENCH-FLOOR)
commands=()
declare -A second
for kind in "${kinds[@]}"; do
  second[$kind]=$("$param" p2 --source "$work/floor_photo.$kind" --output "$work/floor_$kind.dcm")
  check_conversion "$first" "${second[$kind]}" "$kind"
  commands+=(-n "$kind" "$work/Tavrune $first ${second[$kind]}")
  [ -n "$before_dir" ] && commands+=(-n "before $kind" "$work/before/Tavrune $first ${second[$kind]}")
done

echo "== load before: $(uptime)"
"$build_dir/format_floor_bench" "$work/floor_photo.png" --benchmark_repetitions="$runs" \
  --benchmark_format=json >"$work/floor_programs.json"
hyperfine -N --ignore-failure --warmup 1 --runs "$runs" --export-json "$work/floor_formats.json" \
  "${commands[@]}" >/dev/null
echo "== load after: $(uptime)"

/usr/bin/python3 - "$work/floor_programs.json" "$work/floor_formats.json" <<'PYTHON'
import json
import sys
floors = {}
for entry in json.load(open(sys.argv[1]))["benchmarks"]:
    if entry.get("aggregate_name") == "median":
        floors[entry["run_name"].split("/")[0]] = entry["real_time"]
ms = {result["command"]: result["median"] * 1000 for result in json.load(open(sys.argv[2]))["results"]}
compress = floors["BM_CompressAlone"]
print("floor programs, median ms: compressor alone %.1f, zlib inflating the IDAT %.1f, libdeflate %.1f"
      % (compress, floors["BM_ZlibInflateAlone"], floors["BM_LibdeflateInflateAlone"]))
print("Tavrune, median ms of each conversion:")
for name, median in ms.items():
    print("  %-20s %7.1f" % (name, median))
ratios = [("PCX / Targa", ms["pcx"] / ms["tga"], 1.2),
          ("PSD / Targa", ms["psd"] / ms["tga"], 1.2),
          ("PNG / (libdeflate + compressor)", ms["png"] / (floors["BM_LibdeflateInflateAlone"] + compress), 1.1),
          ("Targa / compressor", ms["tga"] / compress, 1.3),
          ("BMP / compressor", ms["bmp"] / compress, 1.3)]
for name, ratio, bar in ratios:
    print("%-34s %.2f  (bar %.1f: %s)" % (name, ratio, bar, "held" if ratio <= bar else "NOT held"))
PYTHON

echo "peak RSS of each conversion (KB):"
for kind in "${kinds[@]}"; do
  line="  $kind: $(peak_rss "$work/Tavrune" "$first" "${second[$kind]}")"
  [ -n "$before_dir" ] && line+=", before $(peak_rss "$work/before/Tavrune" "$first" "${second[$kind]}")"
  echo "$line"
done
