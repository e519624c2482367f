#!/usr/bin/env bash
# Installs what the build and the tests need, builds the normal and the sanitizer
# configurations, runs every test in both, runs each fuzz target briefly, then
# cross-builds the Windows executables and runs their tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install_packages.sh

jobs=$(nproc)
fuzz_seconds=${TAVRUNE_FUZZ_SECONDS:-15}

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRUNE_BENCH=ON >/dev/null
cmake --build build/release -j "$jobs"
(cd build/release && ctest --output-on-failure -j "$jobs")

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTAVRUNE_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRUNE_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs"
bash tools/fuzz.sh build/fuzz "$fuzz_seconds"

bash tools/test_windows.sh
