#!/usr/bin/env bash
# Builds the Debian package horalind_<version>_<arch>.deb into the top folder
# (or into the folder given), from a build tree of its own, build-deb/, with
# Debian's compiler and linker flags (build type None, so that nothing of
# ours overrides them), and runs lintian on it. The package is reproducible:
# its times are those of the changelog's latest entry, and the build folder's
# path does not reach the binaries. The debug information of the programs
# stays in build-deb/debug/, by build ID.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
out=$(realpath -m "${1:-$top}")

scripts/setup.sh --packages-only

# Debian's hardening flags, and its flags for reproducible builds (the
# folder's path mapped to ".").
export DEB_BUILD_MAINT_OPTIONS="hardening=+all reproducible=+all"
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
export SOURCE_DATE_EPOCH

tree=build-deb
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$tree" -j "$jobs"
rm -rf "$tree/cpack"
cpack -G DEB --config "$tree/CPackConfig.cmake" -B "$tree/cpack"

deb=$(realpath "$(ls "$tree"/cpack/horalind_*.deb)")
# CPack dates the archive's member headers by the clock; the same members
# again with deterministic headers (time 0, owner root, mode 0644).
members=$tree/cpack/members
rm -rf "$members" && mkdir "$members"
(cd "$members" && ar x "$deb" && rm "$deb" &&
  ar rcD "$deb" debian-binary control.tar.* data.tar.*)
rm -rf "$members"

mkdir -p "$out"
mv -f "$deb" "$out/"
deb=$out/$(basename "$deb")
echo "lintian:"
lintian --fail-on error "$deb" || { echo "lintian reports errors in $deb" >&2; exit 1; }
echo "$deb"
