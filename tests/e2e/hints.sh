#!/usr/bin/env bash
# Under IceWM, which honours the Motif hints: every form and every box of the
# real program asks for a window that can only be moved, with border and
# title, and the window manager offers neither close, minimise nor maximise.
# Also: the splash window's background is white on the server, so it is
# white from the moment it is mapped, before the program paints it.
#
# usage: hints.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
e2e_begin hints icewm "$SHOTS"
e2e_need convert import

motif_hints() { xprop -id "$1" _MOTIF_WM_HINTS | sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = //p'; }
allowed_actions() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | sed -n 's/^_NET_WM_ALLOWED_ACTIONS(ATOM) = //p'; }
has_allowed_actions() { [ -n "$(allowed_actions "$1")" ]; }

# Flags, functions (move), decorations (border, title), input mode, status.
expected="0x3, 0x4, 0xa, 0x0, 0x0"

# check_window WIN WHAT: the hints, and what IceWM makes of them.
check_window() {
  local w=$1 what=$2 hints actions action
  hints=$(motif_hints "$w")
  [ "$hints" = "$expected" ] || fail "$what asks for the Motif hints \"$hints\", not \"$expected\""
  wait_until 10 has_allowed_actions "$w" || fail "IceWM gave $what no allowed actions"
  actions=$(allowed_actions "$w")
  echo "  $what: _MOTIF_WM_HINTS $hints; _NET_WM_ALLOWED_ACTIONS $actions"
  for action in _NET_WM_ACTION_CLOSE _NET_WM_ACTION_MINIMIZE \
                _NET_WM_ACTION_MAXIMIZE_HORZ _NET_WM_ACTION_MAXIMIZE_VERT; do
    grep -qw "$action" <<<"$actions" && fail "IceWM offers $action for $what"
  done
  return 0
}

db="$HOME/ZEIT.TDB"
printf 'TIME00' >"$db"

step "the manager window"
e2e_app A
window manager A "Horalind" 30
check_window "$manager" "the manager window"

step "the splash window, hidden by now, and its white background on the server"
splash=""
for w in $(xdotool search --pid "$PID_A" 2>/dev/null); do
  [ "$(window_title "$w")" = "Initialisierung ..." ] && splash=$w
done
[ -n "$splash" ] || fail "no splash window"
hints=$(motif_hints "$splash")
[ "$hints" = "$expected" ] || fail "the splash asks for \"$hints\""
# With the program stopped it cannot paint: what shows when the window is
# mapped is what the server paints by itself.
kill -STOP "$PID_A"
xdotool windowmap "$splash"
wait_until 10 eval '[ "$(xwininfo -id "$splash" | awk -F": " "/Map State/{print \$2}")" = IsViewable ]' ||
  { kill -CONT "$PID_A"; fail "the splash could not be mapped"; }
shot="$E2E_WORK/splash.png"
import -window "$splash" "$shot" 2>/dev/null
white=$(convert "$shot" -format '%[fx:mean]' info: 2>/dev/null)
# Mapped, it is a window IceWM manages like the others.
check_window "$splash" "the splash window"
xdotool windowunmap "$splash"
kill -CONT "$PID_A"
awk -v m="$white" 'BEGIN{exit !(m > 0.99)}' ||
  fail "the splash is not white when mapped before its first paint (mean $white)"

step "the create-database dialog"
press "$manager" "$AT_CREATE"
window create A "$CREATE_TITLE"
check_window "$create" "the create-database dialog"
# Escape presses "Abbruch".
keys "$create" Escape
no_window A "$CREATE_TITLE"

step "an error box"
open_database A "$manager" "$db"
# A file of the signature alone holds no records.
press "$manager" "$AT_RECORDS"
window box A "Error"
check_window "$box" "the error box"
keys "$box" Return
no_window A "Error"

step "the user-number dialog and the clock window"
press "$manager" "$AT_START"
window dialog A "Benutzernummer" 5
check_window "$dialog" "the user-number dialog"
keys "$dialog" 3 Return
window clock A "Horalind - *"
check_window "$clock" "the clock window"

step "the confirmation box"
press "$clock" "$AT_MANAGER"
window manager A "Horalind"
ask_stop A "$manager"
check_window "$CONFIRM" "the confirmation box"
keys "$CONFIRM" Return
no_window A "Confirm"

step "the record browser"
press "$manager" "$AT_RECORDS"
window browser A "Horalind - *"
check_window "$browser" "the record browser"
press "$browser" "$AT_BROWSER_CLOSE"
no_window A "Horalind - *"

step "the help window and the about box"
press "$manager" "$AT_HELP"
window help A "Horalind - Hilfe"
check_window "$help" "the help window"
press "$help" "$AT_HELP_CLOSE"
no_window A "Horalind - Hilfe"
press "$manager" "$AT_ABOUT"
window about A "Horalind - About"
check_window "$about" "the about box"
keys "$about" Return
no_window A "Horalind - About"

step "\"Beenden\""
press "$manager" "$AT_EXIT"
e2e_end A 0

echo "PASS: every form and box asks to be moved only, and IceWM offers no close, minimise or maximise"
