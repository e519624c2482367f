# Sourced by the whole-process benchmarks: takes [BUILD_DIR] [WORK_DIR], builds
# Tavrune and tavrune_param in BUILD_DIR (default build/release) when missing,
# copies Tavrune into WORK_DIR (default /tmp/tavrune-bench) so its logs stay
# there, sets build_dir, work and param, and defines the helpers below.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build_dir=$(realpath -m "${1:-build/release}")
work=$(realpath -m "${2:-/tmp/tavrune-bench}")
mkdir -p "$work"
if [ ! -x "$build_dir/Tavrune" ] || [ ! -x "$build_dir/tavrune_param" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_dir" -j "$(nproc)" --target Tavrune tavrune_param
fi
cp "$build_dir/Tavrune" "$work/Tavrune"
param="$build_dir/tavrune_param"

# Writes the benchmarks' 4000 x 3000 photo-like 8-bit RGB picture (slow
# gradients, a bright disc, a dark band, a little noise) with Pillow.
#   write_photo FILE [KEY=VALUE...]: Pillow save options, numbers as integers.
write_photo() {
  /usr/bin/python3 - "$@" <<'PYTHON'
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
image = Image.fromarray(numpy.clip(numpy.rint(rgb), 0, 255).astype(numpy.uint8), "RGB")
options = {}
for option in sys.argv[2:]:
    key, value = option.split("=", 1)
    options[key] = int(value) if value.isdigit() else value
image.save(sys.argv[1], **options)
PYTHON
}

# Writes a scanned page of 5000 x 7000 one-bit pixels (text-like strokes on
# white) with Pillow, for the Group 4 benchmarks.
#   write_page FILE
write_page() {
  /usr/bin/python3 - "$1" <<'PYTHON'
import sys
import numpy
from PIL import Image
width, height = 5000, 7000
page = numpy.ones((height, width), dtype=bool)
rng = numpy.random.default_rng(3)
for top in range(300, height - 300, 90):
    x = 300
    while x < width - 400:
        length = int(rng.integers(40, 260))
        page[top:top + 40, x:x + length] = rng.random((40, length)) > 0.45
        x += length + int(rng.integers(30, 60))
Image.fromarray(page).save(sys.argv[1])
PYTHON
}

# Tavrune ends with 232 (ladder code 1000) on success; hyperfine is told to
# accept any status, so each conversion is checked once before timing.
#   check_conversion FIRST SECOND [WHAT]
check_conversion() {
  local status=0
  "$work/Tavrune" "$1" "$2" || status=$?
  [ "$status" -eq 232 ] || { echo "${3:+$3 }conversion failed with status $status" >&2; exit 1; }
}

# Peak RSS in KB of one command line, from /usr/bin/time; a failing status is
# ignored, since Tavrune's success is 232 and pipefail would end the script.
peak_rss() {
  (/usr/bin/time -v "$@" 2>&1 >/dev/null || true) | awk -F': ' '/Maximum resident set size/ {print $2}'
}
