#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks what landed where, then
# starts the installed program under a private Xvfb until its manager window
# "Horalind" is mapped.
set -u

usage="usage: install_and_start.sh BUILD_DIR BINDIR DATADIR MANDIR (relative to the prefix)"
build=${1:?$usage}
bindir_rel=${2:?$usage}
datadir_rel=${3:?$usage}
mandir_rel=${4:?$usage}
app_id=de.horalind.Horalind

here=$(dirname "$0")
source "$here/../e2e/harness.sh"
e2e_need cmake man
work=$(mktemp -d)
trap 'e2e_cleanup; rm -rf "$work"' EXIT

step "install into a fresh prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"

step "every file in its place"
# GNUInstallDirs' layout under the prefix.
bindir=$prefix/$bindir_rel
datadir=$prefix/$datadir_rel
[ -x "$bindir/horalind" ] || fail "no program at $bindir/horalind"
[ -f "$datadir/applications/$app_id.desktop" ] || fail "no launcher entry"
[ -f "$datadir/metainfo/$app_id.metainfo.xml" ] || fail "no metainfo"
[ -f "$datadir/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no SVG icon"
grep -q '^Icon='"$app_id"'$' "$datadir/applications/$app_id.desktop" || fail "the entry names another icon"
[ -f "$datadir/doc/horalind/copyright" ] || fail "no copyright file"

# man finds both pages in the installed tree, as `man PAGE` does once the
# prefix's man folder is on its path.
mandir=$prefix/$mandir_rel
for page in horalind horalind-report; do
  [ -f "$mandir/man1/$page.1.gz" ] || fail "no manual page $mandir/man1/$page.1.gz"
  LC_ALL=C.UTF-8 man -M "$mandir" -P cat "$page" 2>"$work/man.err" | grep -q "^BEZEICHNUNG" ||
    fail "man does not show $page from $mandir: $(cat "$work/man.err")"
done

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

# Started from its installed place, away from the build tree.
E2E_PROGRAM=$bindir/horalind
e2e_begin install none "$build/tests/install/screenshots"
trap 'e2e_cleanup; rm -rf "$work"' EXIT
step "start the installed program"
e2e_app A
window manager A "Horalind"

step "the window carries the clock face and its class"
# The window carries the clock face and the class the launcher entry names.
icons=$(xprop -id "$manager" _NET_WM_ICON 2>/dev/null)
for size in 16 32 48; do
  grep -q "Icon ($size x $size)" <<<"$icons" || fail "the window has no $size-pixel clock-face icon"
done
wm_class=$(sed -n 's/^StartupWMClass=//p' "$datadir/applications/$app_id.desktop")
xprop -id "$manager" WM_CLASS 2>/dev/null | grep -q "\"$wm_class\"" || fail "WM_CLASS is not \"$wm_class\""

echo "PASS: installed into $prefix; the installed program shows \"Horalind\""
