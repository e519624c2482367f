#!/usr/bin/env bash
# Builds the Debian package build/package/tavrune_<version>_<arch>.deb: the
# converter and the caller-side tools in /usr/lib/tavrune (tavrune_param and
# tavrune_batch also in /usr/bin), the settings file in /etc/tavrune, the logs
# in /var/log/tavrune, and the group tavrune whose members may convert.
# Manual pages for the three programs come from tools/package/man.
# Usage: bash tools/build_deb.sh [VERSION]   (as root on Debian 12)
set -euo pipefail
cd "$(dirname "$0")/.."
version=${1:-1.0.0-1}
# Only what building the package needs: the compiler, CMake, the libraries the
# programs link, and the packaging tools (not the test, Windows or fuzz tools).
build_packages=(build-essential cmake pkg-config libjpeg62-turbo-dev zlib1g-dev
  libfreetype-dev libfontconfig-dev libpugixml-dev libsqlite3-dev libcharls-dev dpkg-dev fakeroot lintian)
missing=()
for package in "${build_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

build=build/package-release
# Debian's hardening flags (fortified calls, stack protector, PIE, full RELRO
# with immediate binding) on top of the release build.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# Debian's shared libraries: security updates of libjpeg, zlib and FreeType reach
# the converter without a rebuild.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release -DTAVRUNE_TESTS=OFF -DTAVRUNE_STATIC_LIBRARIES=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target Tavrune tavrune_param tavrune_batch

root=build/package/root
rm -rf build/package
install -d "$root/DEBIAN" "$root/usr/lib/tavrune" "$root/usr/bin" "$root/etc/tavrune" \
  "$root/usr/share/doc/tavrune"
for program in Tavrune tavrune_param tavrune_batch; do
  install -m 0755 "$build/$program" "$root/usr/lib/tavrune/$program"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/lib/tavrune/$program"
done
ln -s ../lib/tavrune/tavrune_param "$root/usr/bin/tavrune_param"
ln -s ../lib/tavrune/tavrune_batch "$root/usr/bin/tavrune_batch"
install -m 0644 tools/package/Tavrune.ini "$root/etc/tavrune/Tavrune.ini"
# The converter reads its settings and writes its logs beside itself.
ln -s /etc/tavrune/Tavrune.ini "$root/usr/lib/tavrune/Tavrune.ini"
ln -s /var/log/tavrune "$root/usr/lib/tavrune/Logs"
install -m 0644 README.md "$root/usr/share/doc/tavrune/README.md"
gzip -9n "$root/usr/share/doc/tavrune/README.md"
install -m 0644 tools/package/debian/copyright "$root/usr/share/doc/tavrune/copyright"
install -d "$root/usr/share/man/man1"
for page in tools/package/man/*.1; do
  gzip -9n < "$page" > "$root/usr/share/man/man1/$(basename "$page").gz"
  chmod 0644 "$root/usr/share/man/man1/$(basename "$page").gz"
done
{
  echo "tavrune ($version) unstable; urgency=medium"
  echo
  echo "  * Package built from the repository."
  echo
  echo " -- Tavrune maintainers <maintainers@tavrune.example.org>  $(date -R)"
} | gzip -9n > "$root/usr/share/doc/tavrune/changelog.Debian.gz"
install -m 0755 tools/package/debian/postinst tools/package/debian/postrm "$root/DEBIAN/"
echo /etc/tavrune/Tavrune.ini > "$root/DEBIAN/conffiles"

# Dependencies from the libraries the programs link, as Debian declares them.
mkdir -p build/package/debian
: > build/package/debian/control
depends=$(cd build/package && dpkg-shlibdeps -O root/usr/lib/tavrune/Tavrune root/usr/lib/tavrune/tavrune_param \
  root/usr/lib/tavrune/tavrune_batch | sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$(dpkg --print-architecture)/" -e "s/@SIZE@/$size/" \
  -e "s/@DEPENDS@/$depends/" tools/package/debian/control.in > "$root/DEBIAN/control"
(cd "$root" && find usr etc -type f -exec md5sum {} + | sort -k2 > DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control" "$root/DEBIAN/conffiles"
package=build/package/tavrune_${version}_$(dpkg --print-architecture).deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
# No error may remain; the warnings are printed for whoever builds it.
lintian --fail-on error --tag-display-limit 0 "$package" >&2
echo "$package"
