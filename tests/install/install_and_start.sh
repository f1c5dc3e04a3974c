#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks what landed where, then
# starts the installed program under a private Xvfb until its manager window
# "Horalind" is mapped.
set -u

usage="usage: install_and_start.sh BUILD_DIR BINDIR DATADIR (relative to the prefix)"
build=${1:?$usage}
bindir_rel=${2:?$usage}
datadir_rel=${3:?$usage}
app_id=de.horalind.Horalind

for tool in cmake Xvfb xwininfo xprop; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"

# GNUInstallDirs' layout under the prefix.
bindir=$prefix/$bindir_rel
datadir=$prefix/$datadir_rel
[ -x "$bindir/horalind" ] || fail "no program at $bindir/horalind"
[ -f "$datadir/applications/$app_id.desktop" ] || fail "no launcher entry"
[ -f "$datadir/metainfo/$app_id.metainfo.xml" ] || fail "no metainfo"
[ -f "$datadir/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no SVG icon"
grep -q '^Icon='"$app_id"'$' "$datadir/applications/$app_id.desktop" || fail "the entry names another icon"

# Each PNG icon is as large as its folder says.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
for size in 16 22 24 32 48 64 128 256; do
  png=$datadir/icons/hicolor/${size}x${size}/apps/$app_id.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "$png is no PNG"
  [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png")"
done
# Nothing but the two programs goes into the binary folder: no test or bench programs.
[ "$(ls "$bindir" | tr '\n' ' ')" = "horalind horalind-report " ] ||
  fail "other than the two programs installed: $(ls "$bindir")"
"$bindir/horalind-report" --version >/dev/null || fail "the installed horalind-report does not run"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb gave no display number"
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# Started from its installed place, away from the build tree.
(cd "$work" && exec "$bindir/horalind") >"$work/app.log" 2>&1 &
app_pid=$!

manager=""
for _ in $(seq 200); do
  kill -0 "$app_pid" 2>/dev/null || fail "the installed program ended early: $(cat "$work/app.log")"
  for id in $(xwininfo -root -children 2>/dev/null | awk '/^ +0x[0-9a-f]+ /{print $1}'); do
    [ "$(xprop -id "$id" _NET_WM_PID 2>/dev/null | awk -F' = ' '/= /{print $2}')" = "$app_pid" ] || continue
    xprop -id "$id" WM_NAME 2>/dev/null | grep -qx 'WM_NAME([^)]*) = "Horalind"' || continue
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && manager=$id
  done
  [ -n "$manager" ] && break
  sleep 0.05
done
[ -n "$manager" ] || fail "the installed program mapped no window \"Horalind\""

# The window carries the clock face and the class the launcher entry names.
xprop -id "$manager" _NET_WM_ICON 2>/dev/null | grep -q 'Icon (133 x 133)' || fail "the window has no clock-face icon"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$datadir/applications/$app_id.desktop")
xprop -id "$manager" WM_CLASS 2>/dev/null | grep -q "\"$wm_class\"" || fail "WM_CLASS is not \"$wm_class\""

echo "PASS: installed into $prefix; the installed program shows \"Horalind\""
