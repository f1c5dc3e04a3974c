#!/usr/bin/env bash
# Corrections through the real program under Xvfb and openbox, driven from
# outside: sessions added from the manager window (to a database without a
# record) and from the record browser, a record changed, an impossible date
# refused, Escape, a record deleted and brought back; each step checked on
# the file's bytes.
#
# usage: corrections.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
e2e_begin corrections openbox "$SHOTS"
e2e_need xclip od

db="$HOME/ZEIT.TDB"
AT_BLANK="92 118"           # the manager window between two bevels
AT_BROWSER_BLANK="240 100"  # the browser, right of the working time
AT_DOWN="309 140"           # DownButton, in the panel at 0,120
AT_DELETE="312 60"          # "Löschen"
AT_WORKING="158 119"        # the dialog's "Arbeitszeit:"
ADD_TITLE="Horalind - Sitzung nachtragen"
CHANGE_TITLE="Horalind - Datensatz ändern"

# Opens the context menu of WIN with a right click at AT (or with the keys
# given after it), then presses the menu keys: open_menu WIN AT|-KEY MENUKEY...
open_menu() {
  local w=$1 how=$2
  shift 2
  if [ "${how:0:1}" = "-" ]; then
    keys "$w" "${how:1}"
  else
    focus "$w"
    # shellcheck disable=SC2086
    xdotool mousemove --window "$w" $how click 3 || fail "no right click at $how"
  fi
  wait_until 10 menu_shown A || fail "no context menu opened"
  xdotool key --delay 60 "$@" || fail "could not press $*"
  wait_until 10 eval '! menu_shown A' || fail "the context menu stayed open"
}

# Fills the dialog DLG: user, date, start, stop, each typed over the field's text.
fill_dialog() {
  local dlg=$1 field
  shift
  for field in "$@"; do
    keys "$dlg" ctrl+a BackSpace
    [ -n "$field" ] && type_into "$dlg" "$field"
    keys "$dlg" Tab
  done
}

# A click is handled after xdotool returns: the file is polled.
expect_bytes() {
  expected=$1
  wait_until 10 eval '[ "$(bytes_of "$db")" = "$expected" ]' ||
    fail "the file holds \"$(bytes_of "$db")\", not \"$1\""
}

step "start the program, create and open an empty database"
e2e_app A
window manager A "Horalind" 30
create_database A "$manager" ZEIT
open_database A "$manager" "$db"
expect_bytes "$SIGNATURE"

step "the manager's context menu adds a session to the database without a record"
open_menu "$manager" "$AT_BLANK" Down Return
window dialog A "$ADD_TITLE" 10
fill_dialog "$dialog" 7 03.01.27 08:00 09:30
keys "$dialog" Return
no_window A "$ADD_TITLE"
R0="7 8 0 9 30 3 1 27"
expect_bytes "$SIGNATURE $R0"

step "the Menu key opens it too: a second session, across midnight"
open_menu "$manager" -Menu Down Return
window dialog A "$ADD_TITLE" 10
fill_dialog "$dialog" 12 04.01.27 23:30 00:15
press "$dialog" "$AT_WORKING"
copy_text working "$dialog" ctrl+a ctrl+c
[ "$working" = "00:45" ] || fail "the working time reads \"$working\", not 00:45"
keys "$dialog" Return
no_window A "$ADD_TITLE"
R1="12 23 30 0 15 4 1 27"
expect_bytes "$SIGNATURE $R0 $R1"

step "\"Datensätze zeigen\"; its context menu adds a third session through the browser's hold"
press "$manager" "$AT_RECORDS"
window browser A "Horalind - *"
open_menu "$browser" "$AT_BROWSER_BLANK" Down Down Return
window dialog A "$ADD_TITLE" 10
fill_dialog "$dialog" 200 05.01.27 13:00 17:45
keys "$dialog" Return
no_window A "$ADD_TITLE"
R2="200 13 0 17 45 5 1 27"
expect_bytes "$SIGNATURE $R0 $R1 $R2"
press "$browser" "$AT_RECORD_USER"
copy_text shown "$browser" ctrl+a ctrl+c
[ "$shown" = 200 ] || fail "the browser shows user \"$shown\", not the new record's 200"

step "record 1 of 3: \"Datensatz ändern\" changes user, start and stop"
press "$browser" "$AT_DOWN"
open_menu "$browser" "$AT_BROWSER_BLANK" Down Return
window dialog A "$CHANGE_TITLE" 10
copy_text filled "$dialog" ctrl+a ctrl+c
[ "$filled" = 012 ] || fail "the dialog is filled with user \"$filled\", not 012"
fill_dialog "$dialog" 99 04.01.27 22:15 01:05
keys "$dialog" Return
no_window A "$CHANGE_TITLE"
R1="99 22 15 1 5 4 1 27"
expect_bytes "$SIGNATURE $R0 $R1 $R2"
press "$browser" "$AT_RECORD_USER"
copy_text shown "$browser" ctrl+a ctrl+c
[ "$shown" = 099 ] || fail "the browser shows user \"$shown\", not the changed 099"

step "an impossible date is refused, the dialog stays; Escape leaves the file unchanged"
open_menu "$browser" -shift+F10 Down Return
window dialog A "$CHANGE_TITLE" 10
fill_dialog "$dialog" 99 29.02.27
keys "$dialog" Return
window box A "Error" 10
box_text text "$box"
grep -qx "Datum „29.02.27“: diesen Tag gibt es nicht" <<<"$text" || fail "the box reads \"$text\""
keys "$box" Return
no_window A "Error"
find_window A "$CHANGE_TITLE" >/dev/null || fail "the dialog closed with the error"
keys "$dialog" Escape
no_window A "$CHANGE_TITLE"
expect_bytes "$SIGNATURE $R0 $R1 $R2"

step "record 1 deleted, then brought back at its place"
press "$browser" "$AT_DELETE"
expect_bytes "$SIGNATURE $R0 $R2"
open_menu "$browser" "$AT_BROWSER_BLANK" Down Down Down Return
expect_bytes "$SIGNATURE $R0 $R1 $R2"
press "$browser" "$AT_RECORD_USER"
copy_text shown "$browser" ctrl+a ctrl+c
[ "$shown" = 099 ] || fail "the browser shows user \"$shown\", not the record brought back"

step "nothing more to bring back: the third item is disabled and skipped"
open_menu "$browser" "$AT_BROWSER_BLANK" Down Down Down Return
# The keys wrap round to the first item: the change dialog opens.
window dialog A "$CHANGE_TITLE" 10
keys "$dialog" Escape
no_window A "$CHANGE_TITLE"
expect_bytes "$SIGNATURE $R0 $R1 $R2"

step "\"Beenden\""
press "$browser" "$AT_BROWSER_CLOSE"
no_window A "Horalind - *"
press "$manager" "$AT_EXIT"
e2e_end A 0

echo "PASS: corrections through the program"
