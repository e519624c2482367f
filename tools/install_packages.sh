#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need;
# does nothing for packages already installed.
set -euo pipefail
packages=(build-essential cmake pkg-config clang libclang-rt-14-dev
  libgtest-dev libbenchmark-dev libjpeg62-turbo-dev zlib1g-dev libpng-dev
  libpugixml-dev libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core
  dcmtk python3 python3-pydicom python3-numpy python3-pil imagemagick libtiff-tools hyperfine time
  libjpeg-turbo-progs python3-gdcm libgdcm-tools dicom3tools ffmpeg libcharls-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  libz-mingw-w64-dev libdeflate-dev nasm dpkg-dev wine wine64
  libsqlite3-dev sqlite3 tcl chromium chromium-driver python3-selenium
  locales parallel)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
