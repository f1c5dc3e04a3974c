#!/usr/bin/env bash
# openbox gives every window a minimise button whatever the window asks for,
# and there is no task bar here to restore a window from. Every window that
# a button of the program shows again is minimised from outside, then that
# button is pressed: the window must come back mapped and not minimised. The
# manager window too, during a session, through the clock window's
# "Manager" pressed twice.
#
# usage: restore.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
e2e_begin restore openbox "$SHOTS"

wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/^[[:space:]]*window state: //p'; }
net_hidden() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN; }
# The window manager's frame around WIN: its ancestor just below the root.
frame_of() {
  local w=$1 parent root
  root=$(xwininfo -root | awk '/Window id:/{print $4}')
  while parent=$(xwininfo -tree -id "$w" 2>/dev/null | awk '/Parent window id:/{print $4}'); do
    [ -n "$parent" ] && [ "$parent" != "$root" ] || break
    w=$parent
  done
  echo "$w"
}
map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^[[:space:]]*Map State: //p'; }
# openbox animates the iconify and takes no clicks meanwhile; it is over
# when the frame is gone too.
is_minimised() {
  [ "$(wm_state "$1")" = Iconic ] && net_hidden "$1" && [ "$(map_state "$(frame_of "$1")")" = IsUnMapped ]
}
is_usable() {
  [ "$(wm_state "$1")" = Normal ] && ! net_hidden "$1" &&
    [ "$(map_state "$1")" = IsViewable ]
}

# minimise WIN NAME: iconifies the window as its title-bar button would.
minimise() {
  xdotool windowminimize "$1" || fail "could not minimise $2"
  wait_until 10 is_minimised "$1" || fail "$2 did not become minimised (WM_STATE $(wm_state "$1"))"
}

# comes_back VAR ID TITLE NAME: the window is there again and can be used;
# its id goes to VAR.
comes_back() {
  local var=$1 id=$2 title=$3 name=$4 back
  window back "$id" "$title" 10
  wait_until 10 is_usable "$back" ||
    fail "$name came back as WM_STATE $(wm_state "$back"), $(xprop -id "$back" _NET_WM_STATE)"
  printf -v "$var" "%s" "$back"
}

# The record browser's and the clock window's titles, while help and about
# are open.
SESSION_TITLE="Horalind - !(Hilfe|About)"

# Files with one record each, so that "Datensätze zeigen" opens the browser.
db="$HOME/ZEIT.TDB"
db2="$HOME/ZWEI.TDB"
printf 'TIME00\x07\x09\x00\x0a\x1e\x0f\x06\x18' >"$db"
cp "$db" "$db2"

step "start the program"
e2e_app A
window manager A "Horalind" 30

# again NAME AT TITLE [STEP...]: shows the window of the manager window's
# button NAME (at AT, window title TITLE), minimises it, runs STEP if given,
# and presses the button again. The window is left in SHOWN.
again() {
  local name=$1 at=$2 title=$3
  shift 3
  step "show the window of \"$name\", minimise it"
  press "$manager" "$at"
  window SHOWN A "$title"
  minimise "$SHOWN" "the window of \"$name\""
  if (($#)); then "$@"; fi
  step "\"$name\" again brings its window back, not minimised"
  press "$manager" "$at"
  comes_back SHOWN A "$title" "the window of \"$name\""
}

# The create-database dialog comes first: its title would match the others.
again "Datenbank erstellen" "$AT_CREATE" "$CREATE_TITLE"
step "cancel the dialog, open a database with a record"
keys "$SHOWN" Escape
no_window A "$CREATE_TITLE"
open_database A "$manager" "$db"
again Hilfe "$AT_HELP" "Horalind - Hilfe"
again About "$AT_ABOUT" "Horalind - About"
# While the browser holds its file, "Datensätze zeigen" on that file reports
# that it holds no records; on another file with records it brings the
# browser to the front.
again "Datensätze zeigen" "$AT_RECORDS" "$SESSION_TITLE" open_database A "$manager" "$db2"
again "Arbeit starten" "$AT_START" "Benutzernummer"

step "confirm the user number; the clock window comes"
keys "$SHOWN" Return
no_window A "Benutzernummer"
window CLOCK A "$SESSION_TITLE"

step "\"Manager\" shows the manager window; minimise it"
press "$CLOCK" "$AT_MANAGER"
window manager A "Horalind"
minimise "$manager" "the manager window"

step "\"Manager\" pressed twice brings the manager window back, not minimised"
press "$CLOCK" "$AT_MANAGER"
press "$CLOCK" "$AT_MANAGER"
comes_back manager A "Horalind" "the manager window"

step "\"Beenden\" in the manager window that came back ends the program"
press "$manager" "$AT_EXIT"
e2e_end A 0
echo "PASS"
