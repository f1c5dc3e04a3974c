#!/usr/bin/env bash
# Starts the real program under a private Xvfb and checks from outside that
# the manager window "Horalind" is the program's only mapped window and that
# the splash "Initialisierung ..." exists but is not mapped.
set -u

program=${1:?usage: startup_window.sh PATH_TO_HORALIND}

for tool in Xvfb xwininfo xprop; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is not installed" >&2
    exit 1
  fi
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

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.05
done
[ -s "$work/display" ] || fail "Xvfb gave no display number"
export DISPLAY=":$(head -n1 "$work/display")"
# The private X server, even when the desktop around the test speaks Wayland.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

"$program" >"$work/app.log" 2>&1 &
app_pid=$!

# The program's top-level windows: the root's children that carry its pid.
program_windows() {
  xwininfo -root -children 2>/dev/null | awk '/^ +0x[0-9a-f]+ /{print $1}' |
    while read -r id; do
      pid=$(xprop -id "$id" _NET_WM_PID 2>/dev/null | awk -F' = ' '/= /{print $2}')
      [ "$pid" = "$app_pid" ] && echo "$id"
    done
}
window_name() { xprop -id "$1" WM_NAME 2>/dev/null | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p'; }
map_state() { xwininfo -id "$1" 2>/dev/null | awk -F': ' '/Map State/{print $2}'; }

manager=""
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended early: $(cat "$work/app.log")"
  for id in $(program_windows); do
    if [ "$(window_name "$id")" = "Horalind" ] && [ "$(map_state "$id")" = "IsViewable" ]; then
      manager=$id
    fi
  done
  [ -n "$manager" ] && break
  sleep 0.05
done
[ -n "$manager" ] || fail "no mapped window \"Horalind\" appeared"

# Let any late change arrive, then look at every window of the program.
sleep 0.3
mapped=()
splash=""
for id in $(program_windows); do
  name=$(window_name "$id")
  state=$(map_state "$id")
  echo "window $id \"$name\" $state"
  [ "$state" = "IsViewable" ] && mapped+=("$id")
  [ "$name" = "Initialisierung ..." ] && splash=$state
done
[ "${#mapped[@]}" -eq 1 ] || fail "${#mapped[@]} windows of the program are mapped"
[ "${mapped[0]}" = "$manager" ] || fail "the mapped window is not \"Horalind\""
[ -n "$splash" ] || fail "the splash window was never created"
[ "$splash" != "IsViewable" ] || fail "the splash window is still mapped"

# Without a window manager the window sits where it was designed.
geometry=$(xwininfo -id "$manager")
grep -q "Absolute upper-left X:  388" <<<"$geometry" || fail "manager window not at x 388"
grep -q "Absolute upper-left Y:  169" <<<"$geometry" || fail "manager window not at y 169"
grep -q "Width: 189" <<<"$geometry" || fail "manager window not 189 wide"
grep -q "Height: 354" <<<"$geometry" || fail "manager window not 354 high"

echo "PASS: \"Horalind\" is the only mapped window of the program"
