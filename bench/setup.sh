# Sourced by the whole-process benchmarks: takes [BUILD_DIR] [WORK_DIR], builds
# Tavrune and tavrune_param in BUILD_DIR (default build/release) when missing,
# copies Tavrune into WORK_DIR (default /tmp/tavrune-bench) so its logs stay
# there, and sets build_dir, work and param.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build_dir=$(realpath -m "${1:-build/release}")
work=$(realpath -m "${2:-/tmp/tavrune-bench}")
mkdir -p "$work"
if [ ! -x "$build_dir/Tavrune" ] || [ ! -x "$build_dir/tavrune_param" ]; then
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_dir" -j "$(nproc)" --target Tavrune tavrune_param
fi
cp "$build_dir/Tavrune" "$work/Tavrune"
param="$build_dir/tavrune_param"
