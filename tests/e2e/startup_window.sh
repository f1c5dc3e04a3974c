#!/usr/bin/env bash
# Starts the real program under a private Xvfb without a window manager and
# checks from outside that the manager window "Horalind" is the program's only
# mapped window, where it was designed, and that the splash
# "Initialisierung ..." exists but is not mapped.
#
# usage: startup_window.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
e2e_begin startup none "$SHOTS"

step "start the program"
e2e_app A
window manager A "Horalind"

step "only the manager window is mapped"
# Let any late change arrive, then look at every window of the program.
sleep 0.3
mapped=($(mapped_windows A))
[ "${#mapped[@]}" -eq 1 ] || fail "${#mapped[@]} windows of the program are mapped"
[ "${mapped[0]}" = "$manager" ] || fail "the mapped window is not \"Horalind\""
splash=""
for w in $(xdotool search --pid "$PID_A" 2>/dev/null); do
  [ "$(window_title "$w")" = "Initialisierung ..." ] && splash=$w
done
[ -n "$splash" ] || fail "the splash window was never created"
xwininfo -id "$splash" | grep -q "Map State: IsViewable" && fail "the splash window is still mapped"

step "the manager window sits where it was designed"
# Without a window manager nothing moves it.
geometry=$(xwininfo -id "$manager")
grep -qE "Absolute upper-left X: +388$" <<<"$geometry" || fail "manager window not at x 388"
grep -qE "Absolute upper-left Y: +169$" <<<"$geometry" || fail "manager window not at y 169"
grep -qE "Width: 189$" <<<"$geometry" || fail "manager window not 189 wide"
grep -qE "Height: 354$" <<<"$geometry" || fail "manager window not 354 high"

echo "PASS: \"Horalind\" is the only mapped window of the program"
