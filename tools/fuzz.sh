#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a number of seconds each, starting
# from its seed corpus. Usage: tools/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/fuzz}
seconds=${2:-600}
status=0
for target in "$build_dir"/*_fuzzer; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  echo "fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build_dir/$name-" "$work" 2>"$build_dir/$name.log"; then
    echo "FINDING in $name:"; tail -n 40 "$build_dir/$name.log"; status=1
  fi
  grep -E "stat::number_of_executed_units" "$build_dir/$name.log" || true
  rm -rf "$work"
done
exit $status
