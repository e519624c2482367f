#!/usr/bin/env bash
# The batch's resume work on a large manifest: a 10 000-row manifest whose report
# shows every row converted except the last hundred, which a killed run left
# started (their staging folders empty). The resumed run reads the report,
# plans every row, sweeps the staging folders and converts the hundred rows;
# the time of a run that only plans (every row converted) is the ledger work.
#   bench/batch_resume.sh [BUILD_DIR] [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rows=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/Tavrune" "$build/tavrune_batch" "$work/"
mkdir -p "$work/out"
cp samples/sample.bmp "$work/eye.bmp"
python3 - "$work" "$rows" <<'PY'
import os, sys
work, rows = sys.argv[1], int(sys.argv[2])
with open(os.path.join(work, "manifest.csv"), "w") as manifest, \
     open(os.path.join(work, "manifest.report.csv"), "w") as report:
    manifest.write("source,output,Patient.PatientID\n")
    report.write("row,source,status,exit_code,output,messages\n")
    for row in range(1, rows + 1):
        source = os.path.join(work, "eye.bmp")
        manifest.write("%s,%s/out/,P%d\n" % (source, work, row))
        if row <= rows - 100:
            report.write("%d,%s,converted,232,%s/out/eye_%d.dcm,\n" % (row, source, work, row))
        else:
            staging = "%s/out/.tavrune-batch-%016x" % (work, row)
            os.mkdir(staging)
            report.write("%d,%s,started,,%s/eye.dcm,\n" % (row, source, staging))
PY
start=$(date +%s.%N)
"$work/tavrune_batch" "$work/manifest.csv" --jobs 2 >"$work/resume.txt" 2>&1 || true
middle=$(date +%s.%N)
"$work/tavrune_batch" "$work/manifest.csv" --jobs 2 >"$work/again.txt" 2>&1 || true
end=$(date +%s.%N)
tail -n 1 "$work/resume.txt"
tail -n 1 "$work/again.txt"
leftovers=$(find "$work/out" -name '.tavrune-batch-*' | wc -l)
echo "rows: $rows; resume with 100 rows to convert: $(echo "$middle - $start" | bc) s;" \
  "plan only (every row converted): $(echo "$end - $middle" | bc) s; staging folders left: $leftovers"
