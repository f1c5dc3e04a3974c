#!/usr/bin/env bash
# Set-up and build, then the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

# The Windows build: the plain-C++ libraries, horalind-report.exe and their
# tests, cross-compiled with MinGW-w64 and run under wine, in a wine prefix
# of the build folder's own and without a display.
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns the program's UTF-8 names into the system's by the locale: a
# machine without one would mangle every umlaut.
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DHORALIND_WINDOW_PROGRAM=OFF \
  -DHORALIND_LINUX_REPORT="$PWD/build/report/horalind-report"
cmake --build build-windows -j "$jobs"
[ -f "$WINEPREFIX/system.reg" ] || wineboot --init >/dev/null 2>&1
wineserver --wait
ctest --test-dir build-windows --output-on-failure -j "$jobs" --timeout 600
