#!/usr/bin/env bash
# The program in a Wayland session: weston, headless, with its Xwayland,
# started by the test in a runtime folder of its own and looked at through
# weston's screenshots.
#  - Left to itself the program goes through Xwayland: its windows are X11
#    windows, and the manager window stands where it was designed.
#  - With QT_QPA_PLATFORM=wayland it runs natively, and nothing is drawn
#    around its client area: no title bar, so no title-bar button that
#    would do nothing.
# weston takes no input from outside here (Xwayland's XTEST needs a seat),
# so the test looks at the windows of the start-up.
#
# usage: wayland.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
E2E_NAME=wayland
E2E_SHOTS=${2:?usage: wayland.sh PATH_TO_HORALIND SCREENSHOT_FOLDER}
E2E_PROGRAM=$(realpath "$E2E_PROGRAM")
e2e_need weston weston-screenshooter Xwayland xdotool xwininfo convert

E2E_WORK=$(mktemp -d)
WESTON=""
APP=""
cleanup() {
  if [ -n "$APP" ]; then kill "$APP" 2>/dev/null; wait "$APP" 2>/dev/null; fi
  # weston ends its Xwayland and its shell clients itself.
  if [ -n "$WESTON" ]; then kill "$WESTON" 2>/dev/null; wait "$WESTON" 2>/dev/null; fi
  rm -rf "$E2E_WORK"
}
trap cleanup EXIT
rm -f "$E2E_SHOTS/$E2E_NAME"-*.png 2>/dev/null

mkdir -p "$E2E_WORK/home" "$E2E_WORK/shots"
export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
export XDG_RUNTIME_DIR="$E2E_WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_WAYLAND_DISABLE_WINDOWDECORATION QT_WAYLAND_DECORATION

# A black desktop without panel, so that whatever is not black is a window.
cat >"$E2E_WORK/weston.ini" <<'EOF'
[core]
idle-time=0
[shell]
background-color=0xff000000
panel-position=none
locking=false
animation=none
startup-animation=none
EOF

step "start weston, headless, with Xwayland"
socket="horalind-e2e-$$"
# Screenshots need pixels (the pixman renderer) and, for a client weston
# did not start itself, the debug protocol.
weston --backend=headless-backend.so --use-pixman --width=1024 --height=768 \
  --xwayland --socket="$socket" --config="$E2E_WORK/weston.ini" --debug \
  --log="$E2E_WORK/weston.log" >/dev/null 2>&1 &
WESTON=$!
wait_until 30 test -S "$XDG_RUNTIME_DIR/$socket" || fail "weston did not open its socket"
wait_until 30 grep -q "xserver listening on display" "$E2E_WORK/weston.log" ||
  fail "weston did not offer an X display: $(tail -n 5 "$E2E_WORK/weston.log")"
xdisplay=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$E2E_WORK/weston.log" | head -n1)
export WAYLAND_DISPLAY="$socket" XDG_SESSION_TYPE=wayland

# What is not black on weston's screen, as its bounding box "W H X Y", or
# "none".
drawn() {
  local shot
  rm -f "$E2E_WORK/shots"/*.png
  (cd "$E2E_WORK/shots" && timeout 10 weston-screenshooter >/dev/null 2>&1) || return 1
  shot=$(ls "$E2E_WORK/shots"/*.png 2>/dev/null | head -n1)
  [ -n "$shot" ] || return 1
  cp "$shot" "$E2E_WORK/last.png"
  if [ "$(convert "$shot" -format '%[max]' info: 2>/dev/null)" = 0 ]; then
    echo none
  else
    convert "$shot" -trim -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+'
  fi
}
keep_shot() {
  mkdir -p "$E2E_SHOTS"
  [ -f "$E2E_WORK/last.png" ] && cp "$E2E_WORK/last.png" "$E2E_SHOTS/$E2E_NAME-$1.png" &&
    echo "screenshot: $E2E_SHOTS/$E2E_NAME-$1.png" >&2
}
# Waits until what the screen shows matches the pattern; it is left in SEEN.
until_drawn() {
  local pattern=$1 secs=$2 deadline=$((SECONDS + $2))
  while :; do
    SEEN=$(drawn) && [[ $SEEN =~ $pattern ]] && return 0
    kill -0 "$APP" 2>/dev/null || fail "the program ended: $(tail -n 5 "$E2E_WORK/app.log")"
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}
start_program() {
  ( cd "$HOME" && exec env "$@" "$E2E_PROGRAM" ) >"$E2E_WORK/app.log" 2>&1 &
  APP=$!
}
stop_program() {
  kill "$APP" 2>/dev/null
  wait "$APP" 2>/dev/null
  APP=""
  wait_until 10 eval '[ "$(drawn)" = none ]' || fail "the program's windows stay on the screen"
}

step "left to itself, the program goes through Xwayland"
start_program DISPLAY="$xdisplay"
manager=""
wait_until 30 eval 'manager=$(DISPLAY=$xdisplay xdotool search --onlyvisible --name "^Horalind\$" 2>/dev/null | head -n1); [ -n "$manager" ]' ||
  fail "no X11 window \"Horalind\" on weston's Xwayland $xdisplay: $(tail -n 5 "$E2E_WORK/app.log")"
geometry=$(DISPLAY=$xdisplay xwininfo -id "$manager")
grep -qE "Width: 189$" <<<"$geometry" && grep -qE "Height: 354$" <<<"$geometry" ||
  fail "the manager window is not 189 x 354: $geometry"
DISPLAY=$xdisplay xdotool search --name "^Initialisierung \.\.\.\$" >/dev/null 2>&1 ||
  fail "the splash is no X11 window"

step "the manager window stands where it was designed: its frame at 388, 169"
# weston's window manager frames the window; on black its shadow does not
# show, so the box is the frame's.
if ! until_drawn '^[0-9]+ [0-9]+ 388 169$' 15; then
  keep_shot xwayland
  fail "the manager window is drawn at $SEEN (width height left top), not at 388, 169"
fi
echo "  drawn: $SEEN (width height left top)"
stop_program

step "with QT_QPA_PLATFORM=wayland it runs natively, without any title bar"
start_program QT_QPA_PLATFORM=wayland
# Only the client area itself: a title bar, with or without buttons, would
# make the drawn box larger. Natively the window's own edge, a black line
# along the rim of its 189 x 354, does not show on the black desktop, so
# 187 x 352 are seen.
if ! until_drawn '^187 352 ' 30; then
  keep_shot native
  fail "the screen shows $SEEN (width height left top), not the bare client area within its edge, 187 x 352"
fi
echo "  drawn: $SEEN (width height left top)"
DISPLAY=$xdisplay xdotool search --name "^Horalind\$" >/dev/null 2>&1 &&
  fail "natively the program still made X11 windows"
stop_program
echo "PASS"
