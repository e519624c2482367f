#!/usr/bin/env bash
# The batch's resume work on a large manifest: a 10 000-row manifest (one source
# file per row) whose ledger shows every row converted except the last hundred,
# which a killed run left started (their staging folders empty). The resumed run
# reads the ledger, plans every row, sweeps the staging folders and converts the
# hundred rows; the time of a run that only plans (every row converted) is the
# ledger work.
#   bench/batch_resume.sh [BUILD_DIR] [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
rows=${2:-10000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/Tavrune" "$build/tavrune_batch" "$work/"
mkdir -p "$work/out" "$work/in"
cp samples/sample.bmp "$work/in/eye0.bmp"
# A run over one row makes the ledger as the batch makes it, and the row's digest
# checks the one computed below.
printf 'source,output\n%s,%s/out/\n' "$work/in/eye0.bmp" "$work" >"$work/seed.csv"
"$work/tavrune_batch" "$work/seed.csv" --jobs 1 >/dev/null 2>&1
python3 - "$work" "$rows" <<'PY'
import os, sqlite3, sys
work, rows = sys.argv[1], int(sys.argv[2])
out = os.path.join(work, "out")

def digest(source, output):
    # The row identity's digest: FNV-1a over zero-ended fields, then mixed.
    stat = os.stat(source)
    state, mask = 0xcbf29ce484222325, (1 << 64) - 1
    for field in (str(stat.st_size), str(stat.st_mtime_ns), output, "<XML><VAUN><EXEPIN></EXEPIN></VAUN></XML>"):
        for byte in field.encode() + b"\0":
            state = ((state ^ byte) * 0x100000001b3) & mask
    state = ((state ^ (state >> 30)) * 0xbf58476d1ce4e5b9) & mask
    state = ((state ^ (state >> 27)) * 0x94d049bb133111eb) & mask
    return "%016x" % (state ^ (state >> 31))

ledger = sqlite3.connect(os.path.join(out, ".tavrune-ledger.sqlite"))
seed_source = os.path.join(work, "in", "eye0.bmp")
seed = ledger.execute("SELECT detail FROM conversions WHERE source=?", (seed_source,)).fetchone()[0]
if seed != digest(seed_source, out + "/"):
    sys.exit("the bench's row digest no longer matches the batch's")
ledger.execute("DELETE FROM conversions")
planted = []
with open(os.path.join(work, "manifest.csv"), "w") as manifest:
    manifest.write("source,output\n")
    for row in range(1, rows + 1):
        source = os.path.join(work, "in", "eye%d.bmp" % row)
        os.link(seed_source, source)
        manifest.write("%s,%s/\n" % (source, out))
        if row <= rows - 100:
            planted.append((source, digest(source, out + "/"), "converted", os.path.join(out, "eye0.dcm"), ""))
        else:
            staging = os.path.join(out, ".tavrune-batch-%016x" % row)
            os.mkdir(staging)
            staged = os.path.join(staging, "eye%d.dcm" % row)
            planted.append((source, digest(source, out + "/"), "started", staged, staged))
ledger.executemany("INSERT INTO conversions VALUES(?, ?, ?, ?, ?)", planted)
ledger.commit()
PY
start=$(date +%s.%N)
"$work/tavrune_batch" "$work/manifest.csv" --jobs 2 >"$work/resume.txt" 2>&1 || true
middle=$(date +%s.%N)
"$work/tavrune_batch" "$work/manifest.csv" --jobs 2 >"$work/again.txt" 2>&1 || true
end=$(date +%s.%N)
grep -v "^tavrune_batch: summary" "$work/resume.txt" | tail -n 1
grep -v "^tavrune_batch: summary" "$work/again.txt" | tail -n 1
leftovers=$(find "$work/out" -name '.tavrune-batch-*' | wc -l)
echo "rows: $rows; resume with 100 rows to convert: $(echo "$middle - $start" | bc) s;" \
  "plan only (every row converted): $(echo "$end - $middle" | bc) s; staging folders left: $leftovers"
