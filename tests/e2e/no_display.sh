#!/usr/bin/env bash
# The program without a display it can use: one German line on stderr that
# names the cause, and status 1, not the toolkit's abort. --version answers
# without any display.
set -u
program=${1:?usage: no_display.sh PROGRAM}
export LC_ALL=C.UTF-8
work=$(mktemp -d)
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# expect STATUS LINE ENV...: the program run with the environment changes
# given, all else of the window system removed.
expect() {
  local status=$1 line=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE HOME="$work" "$@" \
    timeout 20 "$program" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$status" ] || fail "with $*: status $got, not $status; stderr: $(cat "$work/err")"
  [ "$(cat "$work/err")" = "$line" ] || fail "with $*: stderr \"$(cat "$work/err")\", not \"$line\""
}

expect 1 "horalind: keine grafische Anzeige: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt"
expect 1 "horalind: keine grafische Anzeige: DISPLAY ist nicht gesetzt" QT_QPA_PLATFORM=xcb

# A display number no server has.
free=$((RANDOM % 500 + 1500))
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
expect 1 "horalind: die X-Anzeige „:$free“ nimmt keine Verbindung an" DISPLAY=":$free"
expect 1 "horalind: der Wayland-Compositor „wayland-none“ nimmt keine Verbindung an" \
  WAYLAND_DISPLAY=wayland-none XDG_RUNTIME_DIR="$work"

# A server that refuses: it wants a cookie the program does not have.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
xauth -f "$work/server-auth" add ":0" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null ||
  fail "xauth cannot write a cookie"
Xvfb -displayfd 3 -auth "$work/server-auth" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")
[ "$display" != ":" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
expect 1 "horalind: die X-Anzeige „$display“ nimmt keine Verbindung an" DISPLAY="$display" \
  XAUTHORITY="$work/none"

out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" "$program" --version 2>"$work/err")
[ $? -eq 0 ] || fail "--version: status not 0; stderr: $(cat "$work/err")"
[[ "$out" =~ ^horalind\ [0-9]+\.[0-9]+[A-Z]?$ ]] || fail "--version says \"$out\""
[ -s "$work/err" ] && fail "--version writes to stderr: $(cat "$work/err")"
echo "PASS: no display is one line and status 1; $out"
