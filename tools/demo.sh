#!/usr/bin/env bash
# Installs, builds and converts the bundled sample picture to a DICOM file, the
# way a calling application would: two encoded command documents.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target Tavrune tavrune_param

demo=build/demo
mkdir -p "$demo"
cp build/release/Tavrune "$demo/"
source_file=$(realpath samples/sample.bmp)
output_file=$(realpath "$demo")/sample.dcm
first=$(build/release/tavrune_param p1 --patient-id DEMO-0001 --patient-name "Demo^Patient" --modality OP)
second=$(build/release/tavrune_param p2 --source "$source_file" --output "$output_file")
status=0
"$demo/Tavrune" "$first" "$second" || status=$?
echo "Tavrune exit status: $status (232 = ladder code 1000, converted)"
if [ -f "$output_file" ]; then
  echo "DICOM file written to $output_file"
  dcmdump "$output_file" | grep -E "SOPClassUID|TransferSyntaxUID|Rows|Columns|PatientID"
fi
echo "Log files are under $(realpath "$demo")/Logs"
