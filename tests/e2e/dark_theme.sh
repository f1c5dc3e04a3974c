#!/usr/bin/env bash
# The real program under a dark desktop theme: Qt's GTK platform theme with
# Adwaita's dark variant, under openbox. Each window is brought up by clicks
# from outside, its picture taken from the X server, and every text and
# glyph measured on the pixels against its ground (dark_theme.py).
#   dark_theme.sh PROGRAM SHOTS
source "$(dirname "$0")/preamble.sh" "$@"
PYTHON=/usr/bin/python3

e2e_begin dark_theme openbox "$SHOTS"
e2e_need import convert "$PYTHON"
plugin=$(find /usr/lib -path '*qt6/plugins/platformthemes/libqgtk3.so' 2>/dev/null | head -n1)
[ -n "$plugin" ] || fail "Qt's GTK platform theme is not installed (qt6-gtk-platformtheme)"
export QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark

step "start a private D-Bus session"
# GTK and Qt want a session bus; without one they would launch one through
# the X server that outlives the test. This one starts no services.
e2e_need dbus-daemon
cat >"$E2E_WORK/session.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$E2E_WORK</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$E2E_WORK/session.conf" --nofork --nopidfile --print-address=3 \
  3>"$E2E_WORK/session-bus" 2>"$E2E_WORK/dbus.log" &
BUS=$!
dark_cleanup() {
  e2e_cleanup
  kill "$BUS" 2>/dev/null
  wait "$BUS" 2>/dev/null
  return 0
}
trap dark_cleanup EXIT
wait_until 10 test -s "$E2E_WORK/session-bus" || fail "the D-Bus session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_WORK/session-bus")
export DBUS_SESSION_BUS_ADDRESS

# Takes the picture of window WIN as NAME and measures it.
measure() {
  local name=$1 w=$2
  step "measure the texts of $name"
  sleep 0.3  # the first paint after mapping
  import -window "$w" "$E2E_WORK/$name.png" 2>/dev/null || fail "no picture of $name"
  "$PYTHON" "$here/dark_theme.py" "$name" "$E2E_WORK/$name.png" >"$E2E_WORK/measure.out" 2>&1 || {
    mkdir -p "$SHOTS" && cp "$E2E_WORK/$name.png" "$SHOTS/dark_theme-$name.png"
    fail "$(cat "$E2E_WORK/measure.out")"
  }
  cat "$E2E_WORK/measure.out"
}

step "write a database with a record"
DB="$HOME/PROJEKT.TDB"
printf 'TIME00\x07\x08\x0f\x0c\x1e\x15\x0c\x1a' >"$DB"

step "start the program"
e2e_app a
window MANAGER a "Horalind"
measure ManagerForm "$MANAGER"

step "the record browser"
open_database a "$MANAGER" "$DB"
press "$MANAGER" "$AT_RECORDS"
window BROWSER a "Horalind - *PROJEKT.TDB"
measure TimetableForm "$BROWSER"

step "the correction dialog, from the browser's context menu"
keys "$BROWSER" shift+F10
wait_until 10 menu_shown a || fail "Shift+F10 opened no context menu"
keys "$BROWSER" Down Return
window EDIT a "Horalind - Datensatz ändern"
measure RecordEditForm "$EDIT"
keys "$EDIT" Escape
no_window a "Horalind - Datensatz ändern"

step "the help window and the about box"
press "$MANAGER" "$AT_HELP"
window HELP a "Horalind - Hilfe"
measure HelpForm "$HELP"
press "$MANAGER" "$AT_ABOUT"
window ABOUT a "Horalind - About"
measure AboutBox "$ABOUT"

step "a session"
press "$MANAGER" "$AT_START"
window USERDIALOG a "Benutzernummer"
measure UserNumberForm "$USERDIALOG"
keys "$USERDIALOG" Return
window CLOCK a "Horalind - *PROJEKT.TDB"
measure TimeForm "$CLOCK"

step "end the program"
press "$CLOCK" "$AT_MANAGER"
window MANAGER a "Horalind"
press "$MANAGER" "$AT_EXIT"
e2e_end a 0
echo "dark theme: every text and glyph readable"
