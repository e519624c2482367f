#!/usr/bin/env bash
# Runs the batch's interrupt-and-resume and kill-and-resume test (both signals in
# each round) COUNT times in a row while every core is kept busy with other
# work, and stops at the first failure.
#   tools/stress_batch_resume.sh [COUNT] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-50}
build=${2:-build/release}
busy=()
stop_busy() { for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap stop_busy EXIT
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  busy+=($!)
done
start=$(date +%s)
"$build/test_e2e" --gtest_filter='Batch.TakesUpAnInterruptedBatchWithoutConvertingARowTwice' \
  --gtest_repeat="$count" --gtest_break_on_failure >/tmp/stress_batch_resume.$$.log 2>&1 || {
  grep -E "Failure|FAILED|Expected|Which is" /tmp/stress_batch_resume.$$.log | head -n 20
  echo "failed after $(grep -c '^\[       OK \]' /tmp/stress_batch_resume.$$.log) passing rounds"
  exit 1
}
echo "$count rounds passed under load in $(($(date +%s) - start)) s"
rm -f /tmp/stress_batch_resume.$$.log
