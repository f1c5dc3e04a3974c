#!/usr/bin/env bash
# Builds the Debian package horalind_<version>_<arch>.deb into the top folder
# (or into the folder given), from a build tree of its own, build-deb/, with
# Debian's compiler and linker flags, and runs lintian on it.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
out=$(realpath -m "${1:-$top}")

scripts/setup.sh --packages-only

# Debian's hardening flags; no -g, since the package ships stripped binaries
# and no debug symbols package.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CXXFLAGS_MAINT_STRIP=-g
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

tree=build-deb
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$tree" -j "$jobs"
rm -rf "$tree/cpack"
cpack -G DEB --config "$tree/CPackConfig.cmake" -B "$tree/cpack"

mkdir -p "$out"
deb=$(ls "$tree"/cpack/horalind_*.deb)
mv -f "$deb" "$out/"
deb=$out/$(basename "$deb")
echo "lintian:"
lintian --fail-on error "$deb" || { echo "lintian reports errors in $deb" >&2; exit 1; }
echo "$deb"
