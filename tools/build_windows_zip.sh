#!/usr/bin/env bash
# Builds build/package/tavrune-<version>-windows-x64.zip on Debian: the stripped
# Release Tavrune.exe, tavrune_param.exe and tavrune_batch.exe (cross-built with
# mingw-w64, linked statically, so they need only Windows' own DLLs), an example
# Tavrune.ini and the README, all with Windows line ends where they are text.
# Usage: bash tools/build_windows_zip.sh [VERSION]   (as root on Debian 12)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
version=${1:-1.0.0}
bash tools/install_packages.sh
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q zip >/dev/null
bash tools/build_windows_deps.sh build/windows-deps

# The build the Windows tests run against (tools/test_windows.sh), so the zip
# holds the very executables tested there.
build=build/windows
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DTAVRUNE_WINDOWS_PREFIX="$root/build/windows-deps/prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target Tavrune tavrune_param tavrune_batch
bash tools/check_windows_imports.sh "$build/Tavrune.exe" "$build/tavrune_param.exe" "$build/tavrune_batch.exe"

name=tavrune-$version-windows-x64
stage=build/package/$name
rm -rf "$stage" "build/package/$name.zip"
mkdir -p "$stage"
cp "$build/Tavrune.exe" "$build/tavrune_param.exe" "$build/tavrune_batch.exe" "$stage/"
sed 's/$/\r/' tools/package/Tavrune.ini > "$stage/Tavrune.ini"
sed 's/$/\r/' README.md > "$stage/README.txt"
(cd build/package && zip -q -9 -r "$name.zip" "$name")
echo "build/package/$name.zip"
