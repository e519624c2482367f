#!/usr/bin/env bash
# What the migration report costs: a batch over ROWS mixed pictures (every
# format, half 4000x3000, half 1000x750), once without and once with --html,
# and the time the report's pages take to open in headless Chromium when the
# report holds 10 000 rows.
#   bench/migration_report.sh [BUILD_DIR] [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
rows=${2:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/Tavrune" "$build/tavrune_batch" "$work/"
/usr/bin/python3 - "$work" "$rows" <<'PY'
import struct, sys
from pathlib import Path
import numpy
from PIL import Image
work, rows = Path(sys.argv[1]), int(sys.argv[2])
sources = []
for width, height in ((4000, 3000), (1000, 750)):
    y, x = numpy.mgrid[0:height, 0:width]
    disc = ((x - width / 2) ** 2 + (y - height / 2) ** 2) < (height / 2.2) ** 2
    noise = numpy.random.default_rng(7).integers(0, 24, (height, width))
    rgb = numpy.dstack([numpy.where(disc, 190, 30) + noise, x * 255 // width, y * 255 // height]).astype(numpy.uint8)
    image = Image.fromarray(rgb)
    stem = work / ("eye_%d" % width)
    for extension, options in ((".jpg", {"quality": 92}), (".png", {}), (".bmp", {}), (".tif", {"compression": "tiff_lzw"}),
                               (".tga", {"compression": "tga_rle"}), (".pcx", {})):
        image.save(str(stem) + extension, **options)
        sources.append(str(stem) + extension)
    header = b"8BPS" + struct.pack(">H", 1) + bytes(6) + struct.pack(">HIIHH", 3, height, width, 8, 3)
    Path(str(stem) + ".psd").write_bytes(header + struct.pack(">I", 0) * 3 + struct.pack(">H", 0) +
                                         b"".join(rgb[:, :, c].tobytes() for c in range(3)))
    sources.append(str(stem) + ".psd")
with open(work / "manifest.csv", "w") as manifest:
    manifest.write("source,output,Patient.PatientID,Image.Laterality\n")
    for row in range(rows):
        manifest.write("%s,%s/out/,P%d,%s\n" % (sources[row % len(sources)], work, row // 4, "RL"[row % 2]))
PY
run() {
  rm -rf "$work/out" "$work/manifest.report.csv" "$work/html"
  local start end
  start=$(date +%s.%N)
  "$work/tavrune_batch" "$work/manifest.csv" "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
plain=$(run)
with_html=$(run --html "$work/html")
start=$(date +%s.%N)
"$work/tavrune_batch" "$work/manifest.csv" --html "$work/html-again" --html-only >/dev/null 2>&1
pages_only=$(echo "$(date +%s.%N) - $start" | bc)
echo "batch of $rows rows: ${plain} s; with --html: ${with_html} s ($(echo "scale=3; $with_html / $plain" | bc) x);" \
  "pages alone from the report: ${pages_only} s"

# 10 000 rows: the report of the run above, its rows repeated, then opened.
/usr/bin/python3 - "$work" <<'PY'
import csv, sys
work = sys.argv[1]
with open(work + "/manifest.report.csv", newline="") as text:
    last = {}
    for row in csv.DictReader(text):
        last[row["row"]] = row
rows = list(last.values())
with open(work + "/big.report.csv", "w", newline="") as text:
    writer = csv.writer(text)
    writer.writerow(["row", "line", "source", "status", "exit_code", "output", "messages"])
    for number in range(10000):
        row = rows[number % len(rows)]
        writer.writerow([number + 1, number + 2, row["source"], row["status"], row["exit_code"], row["output"],
                         row["messages"]])
PY
start=$(date +%s.%N)
"$work/tavrune_batch" "$work/manifest.csv" --report "$work/big.report.csv" --html "$work/big" --html-only
echo "pages of 10 000 rows made in $(echo "$(date +%s.%N) - $start" | bc) s"
ls "$work/big/page-0010.html" >/dev/null
/usr/bin/python3 - "$work/big" <<'PY'
import shutil, sys
from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
options = Options()
for argument in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"):
    options.add_argument(argument)
options.binary_location = shutil.which("chromium")
driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
try:
    for page in ("index.html", "page-0001.html", "page-0010.html"):
        driver.get("file://%s/%s" % (sys.argv[1], page))
        rows = driver.execute_script("return document.querySelectorAll('article.row').length;")
        opened = driver.execute_script(
            "var t = performance.timing; return t.loadEventEnd - t.navigationStart;")
        print("%s (%d rows) opens in %.2f s" % (page, rows, opened / 1000.0))
finally:
    driver.quit()
PY
