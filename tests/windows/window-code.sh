#!/usr/bin/env bash
# The window program's code on Windows, as far as it can be told without Qt
# for Windows: SOURCE-DIR OBJECT-DIR LIBRARY...
#  - ui/, forms/ and common/ include no POSIX or X11 header and read no
#    /proc outside the window-system switch (forms/WindowHints.cpp and
#    forms/WindowSystem.cpp; the MinGW headers have unistd.h, signal.h and
#    fcntl.h, so the compile alone would not tell);
#  - every function or object of our own that the compiled objects call is
#    in them or in the Windows build's libraries, as the link will need.
set -euo pipefail
src=$1 objdir=$2
shift 2
nm=${NM:-x86_64-w64-mingw32-nm}
fail=0

switch='forms/WindowHints\.cpp|forms/WindowSystem\.cpp'
system_headers='<(unistd|fcntl|signal|poll|dirent|dlfcn|termios|pwd|grp|mntent|pthread|syslog)\.h>|<sys/|<xcb/|<X11/|<wayland-|<linux/|<QSocketNotifier>'
found=$(cd "$src" && grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*($system_headers)|\"/proc/" \
  ui/*.cpp ui/*.h forms/*.cpp forms/*.h common/*.cpp common/*.h | grep -vE "^($switch):" || true)
if [ -n "$found" ]; then
  echo "system calls outside the window-system switch:"
  echo "$found"
  fail=1
fi

mapfile -t objects < <(find "$objdir" -name '*.obj' -o -name '*.o' | sort)
[ "${#objects[@]}" -gt 0 ] || { echo "no objects in $objdir"; exit 1; }
defined=$(mktemp) undefined=$(mktemp)
trap 'rm -f "$defined" "$undefined"' EXIT
"$nm" -C --defined-only "${objects[@]}" "$@" 2>/dev/null | awk 'NF >= 3 { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
  sort -u >"$defined"
"$nm" -C --undefined-only "${objects[@]}" 2>/dev/null | awk '$1 == "U" { $1 = ""; sub(/^ /, ""); print }' |
  sort -u >"$undefined"
# Our namespaces, and the window units' globals (their forms, their steps).
ours='^(platform|store|session|report|forms|common)::|^(vtable|typeinfo)( name)? for (platform|store|session|report|forms|common)::'
missing=$(comm -23 "$undefined" "$defined" | grep -E "$ours" || true)
if [ -n "$missing" ]; then
  echo "called by the window code but not in the Windows build:"
  echo "$missing"
  fail=1
fi
echo "$(wc -l <"$undefined") symbols called, ${#objects[@]} objects"
exit $fail
