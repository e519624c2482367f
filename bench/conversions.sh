#!/usr/bin/env bash
# Whole-process timings of Tavrune beside its peers, each pair in one hyperfine
# run, plus peak RSS from /usr/bin/time -v.
#   bench/conversions.sh [BUILD_DIR] [WORK_DIR]
# BUILD_DIR holds a release build of Tavrune and tavrune_param (default
# build/release, built when missing).
set -euo pipefail
source "$(dirname "$0")/setup.sh"
first=$("$param" p1 --patient-id BENCH-1)

# Tavrune ends with 232 (ladder code 1000) on success; hyperfine is told to
# accept it, so each conversion is checked once here.
convert_once() {
  local status=0
  "$work/Tavrune" "$@" || status=$?
  [ "$status" -eq 232 ] || { echo "conversion failed with status $status" >&2; exit 1; }
}

peak_rss_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }

# A 4000 x 3000 photo-like JPEG.
if [ ! -f "$work/photo.jpg" ]; then
  /usr/bin/convert -size 4000x3000 gradient:'#a03018'-'#f0d090' -attenuate 0.4 +noise Gaussian \
    -blur 0x1 -quality 90 "$work/photo.jpg"
fi
jpeg_second=$("$param" p2 --source "$work/photo.jpg" --output "$work/photo_tavrune.dcm")
convert_once "$first" "$jpeg_second"
echo "== 4000x3000 JPEG ($(stat -c %s "$work/photo.jpg") bytes): Tavrune vs img2dcm"
hyperfine --ignore-failure --warmup 2 --runs 15 --export-markdown "$work/jpeg.md" \
  -n Tavrune "$work/Tavrune $first $jpeg_second" \
  -n img2dcm "img2dcm $work/photo.jpg $work/photo_img2dcm.dcm"
echo "peak RSS Tavrune: $(peak_rss_kb "$work/Tavrune" "$first" "$jpeg_second") KB; source $(( $(stat -c %s "$work/photo.jpg") / 1024 )) KB"

# A 300 MB MP4: the sample clip followed by filler; the converter never looks
# into the video, so only its size matters.
if [ ! -f "$work/video.mp4" ]; then
  cp tests/data/sample.mp4 "$work/video.mp4"
  head -c $((300 * 1024 * 1024 - $(stat -c %s tests/data/sample.mp4))) /dev/urandom >> "$work/video.mp4"
fi
video_second=$("$param" p2 --source "$work/video.mp4" --output "$work/video.dcm")
convert_once "$first" "$video_second"
# Tavrune flushes its output to disk before it reports success, so its peer is a
# copy flushed the same way: cp, then sync of the copied file.
echo "== 300 MB MP4: Tavrune vs cp + sync"
hyperfine --ignore-failure --warmup 2 --runs 10 --export-markdown "$work/video.md" \
  -n Tavrune "$work/Tavrune $first $video_second" \
  -n "cp + sync" "cp $work/video.mp4 $work/video_copy.mp4 && sync $work/video_copy.mp4"
echo "peak RSS Tavrune: $(peak_rss_kb "$work/Tavrune" "$first" "$video_second") KB"
