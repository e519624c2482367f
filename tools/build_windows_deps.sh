#!/usr/bin/env bash
# Cross-builds the third-party libraries of the Windows build (libjpeg-turbo,
# pugixml, FreeType, GoogleTest, SQLite, libdeflate, CharLS) as static x86_64-w64-mingw32 libraries from
# Debian's own source packages, into PREFIX (default build/windows-deps/prefix).
# A library already built from the same source version is not built again.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
deps=${1:-build/windows-deps}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)
prefix="$deps/prefix"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=$(nproc)

# apt-get source needs deb-src entries: one for each binary entry of the machine's
# apt sources, in whichever form they are written, one-line (sources.list and
# sources.list.d/*.list, as the Debian installer writes them) or deb822
# (sources.list.d/*.sources, as container images have them). Ours are rewritten
# whole each time, so running again adds nothing twice.
source_entries=/etc/apt/sources.list.d/tavrune-debian-src
ensure_source_entries() {
  if apt-cache showsrc pugixml 2>/dev/null | grep -q '^Package: pugixml'; then return; fi
  local file one_line=() deb822=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [[ -f "$file" && "$file" != "$source_entries.list" ]]; then one_line+=("$file"); fi
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    if [[ -f "$file" && "$file" != "$source_entries.sources" ]]; then deb822+=("$file"); fi
  done
  rm -f "$source_entries.list" "$source_entries.sources"
  if ((${#one_line[@]})); then
    # "deb [options] URI suite components" comes again as "deb-src ...", once, unless
    # the same source line is there already.
    awk '
      { line = $0; sub(/^[ \t]+/, "", line); gsub(/[ \t]+/, " ", line) }
      line ~ /^deb-src / { present[line] = 1; next }
      line ~ /^deb / { sub(/^deb /, "deb-src ", line); if (!(line in seen)) { seen[line] = 1; wanted[count++] = line } }
      END { for (entry = 0; entry < count; ++entry) if (!(wanted[entry] in present)) print wanted[entry] }
    ' "${one_line[@]}" >"$source_entries.list"
  fi
  if ((${#deb822[@]})); then
    # A stanza whose types are binary only comes again with the type deb-src, its
    # other fields (Enabled: no among them) as they are; one blank line between stanzas.
    awk '
      function flush() {
        if (binary && !source) printf "%s%s", (count++ ? "\n" : ""), stanza
        stanza = ""; binary = 0; source = 0
      }
      FNR == 1 { flush() }
      /^[ \t]*$/ { flush(); next }
      tolower($0) ~ /^types:/ {
        types = substr($0, 7); fields = split(types, type, /[ \t]+/)
        for (field = 1; field <= fields; ++field) { binary = binary || type[field] == "deb"; source = source || type[field] == "deb-src" }
        stanza = stanza "Types: deb-src\n"; next
      }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "${deb822[@]}" >"$source_entries.sources"
  fi
  for file in "$source_entries.list" "$source_entries.sources"; do
    if [[ ! -s "$file" ]]; then rm -f "$file"; fi
  done
  apt-get update -qq
}

source_version() {
  apt-cache showsrc "$1" | awk '/^Version:/ {print $2; exit}'
}

# Unpacks the Debian source package into $deps/src/<package>-<version>, once.
unpack() {
  local package=$1 version=$2
  # Make cannot work in a path with the epoch's colon.
  local folder="$deps/src/$package-${version#*:}"
  if [[ ! -f "$folder/.unpacked" ]]; then
    rm -rf "$folder" && mkdir -p "$folder"
    (cd "$folder" && apt-get source -qq "$package=$version" >/dev/null 2>&1)
    local tree
    tree=$(find "$folder" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    mv "$tree" "$folder/tree"
    touch "$folder/.unpacked"
  fi
  echo "$folder/tree"
}

# build PACKAGE CMAKE-OPTIONS...: configures, builds and installs one library.
build() {
  local package=$1
  shift
  local version stamp options_hash
  version=$(source_version "$package")
  # Other options mean another build.
  options_hash=$(echo "$*" | md5sum | cut -c1-8)
  stamp="$prefix/.built-$package-${version#*:}-$options_hash"
  if [[ -f "$stamp" ]]; then return; fi
  echo "Cross-building $package $version"
  local tree
  tree=$(unpack "$package" "$version")
  local build_folder="$deps/build/$package"
  rm -rf "$build_folder"
  cmake -S "$tree" -B "$build_folder" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTAVRUNE_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  if ! cmake --build "$build_folder" -j "$jobs" >"$build_folder.log" 2>&1; then
    tail -n 40 "$build_folder.log"
    exit 1
  fi
  cmake --install "$build_folder" >/dev/null
  touch "$stamp"
}

# SQLite has no CMake build: its one-file amalgamation is made natively from the
# source tree (the generator needs tclsh), then compiled with the cross compiler.
build_sqlite() {
  local version stamp tree out
  version=$(source_version sqlite3)
  stamp="$prefix/.built-sqlite3-${version#*:}"
  if [[ -f "$stamp" ]]; then return; fi
  echo "Cross-building sqlite3 $version"
  tree=$(unpack sqlite3 "$version")
  out="$deps/build/sqlite3"
  rm -rf "$out" && mkdir -p "$out"
  if ! (cd "$out" && "$tree/configure" >configure.log 2>&1 && make sqlite3.c >make.log 2>&1); then
    tail -n 40 "$out/configure.log" "$out/make.log"
    exit 1
  fi
  x86_64-w64-mingw32-gcc -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$out/sqlite3.c" -o "$out/sqlite3.o"
  mkdir -p "$prefix/lib" "$prefix/include"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$out/sqlite3.o"
  cp "$out/sqlite3.h" "$prefix/include/"
  touch "$stamp"
}

# libdeflate's source has a Makefile only: its library files are compiled with the
# cross compiler (x86 feature checks included) into one static library.
build_libdeflate() {
  local version stamp tree out source
  version=$(source_version libdeflate)
  stamp="$prefix/.built-libdeflate-${version#*:}"
  if [[ -f "$stamp" ]]; then return; fi
  echo "Cross-building libdeflate $version"
  tree=$(unpack libdeflate "$version")
  out="$deps/build/libdeflate"
  rm -rf "$out" && mkdir -p "$out"
  for source in "$tree"/lib/*.c "$tree"/lib/x86/*.c; do
    x86_64-w64-mingw32-gcc -O2 -I"$tree" -c "$source" -o "$out/$(basename "${source%.c}").o"
  done
  mkdir -p "$prefix/lib" "$prefix/include"
  rm -f "$prefix/lib/libdeflate.a"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libdeflate.a" "$out"/*.o
  cp "$tree/libdeflate.h" "$prefix/include/"
  touch "$stamp"
}

ensure_source_entries
mkdir -p "$prefix"
build libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
build pugixml -DPUGIXML_BUILD_TESTS=OFF
# FreeType's own copy of zlib would clash with the real one at the link.
build freetype -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build googletest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
build_sqlite
build_libdeflate
# JPEG-LS for lossless stills: only when asked for (TAVRUNE_WINDOWS_JPEG_LS=1) and
# the package archive serves CharLS's source, since its cross-build has not been
# tried where no source was served; without it the Windows build refuses
# JPEG-LS conversions.
charls_check=$(mktemp -d)
if [[ "${TAVRUNE_WINDOWS_JPEG_LS:-0}" == 1 ]] &&
  (cd "$charls_check" && apt-get source -qq --download-only charls >/dev/null 2>&1); then
  build charls -DCHARLS_BUILD_TESTS=OFF -DCHARLS_BUILD_SAMPLES=OFF -DCHARLS_BUILD_FUZZ_TEST=OFF -DCHARLS_INSTALL=ON
else
  echo "CharLS's source is not served: the Windows build stores no JPEG-LS"
fi
rm -rf "$charls_check"
echo "Windows libraries in $prefix"
