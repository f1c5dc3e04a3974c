#!/usr/bin/env bash
# What a screen reader finds in every window of the real program: a private
# D-Bus session with the accessibility bus, the program under openbox, its
# windows brought up by clicks from outside, and each window's tree as the
# accessibility registry hands it out, checked against one table
# (accessibility.py).
#   accessibility.sh PROGRAM SHOTS
source "$(dirname "$0")/preamble.sh" "$@"
# Debian's own interpreter, where pyatspi is installed.
PYTHON=/usr/bin/python3
# shellcheck source=a11y_bus.sh
. "$here/a11y_bus.sh"

e2e_begin accessibility openbox "$SHOTS"
trap a11y_cleanup EXIT
"$PYTHON" -c 'import pyatspi' 2>/dev/null || fail "$PYTHON cannot import pyatspi (python3-pyatspi)"
a11y_start

step "write a database with three records"
DB="$HOME/PROJEKT.TDB"
printf 'TIME00\x07\x08\x0f\x0c\x1e\x15\x0c\x1a\x07\x0d\x00\x11\x05\x15\x0c\x1a\x0c\x09\x28\x0b\x37\x16\x0c\x1a' >"$DB"

# Checks the windows of one stage of the road against the table.
check() {
  step "the accessible tree: $1"
  "$PYTHON" "$here/accessibility.py" "$(app_pid a)" "$1" >"$E2E_WORK/walk.out" 2>&1 ||
    fail "$(cat "$E2E_WORK/walk.out")"
  cat "$E2E_WORK/walk.out"
}

step "start a reader that keeps the states it reads, as a screen reader does"
mkfifo "$E2E_WORK/reader.in"
: >"$E2E_WORK/reader.replies"
"$PYTHON" "$here/accessibility.py" --reader "$E2E_WORK/reader.in" "$E2E_WORK/reader.replies" \
  >"$E2E_WORK/reader.out" 2>&1 &
READER=$!
BUS_PIDS+=("$READER")
wait_until 20 grep -q "^listening 0$" "$E2E_WORK/reader.replies" ||
  fail "the reader did not start: $(tail -n 5 "$E2E_WORK/reader.out")"

# Checks the windows of one stage as the reader has kept them since it
# first heard of each control.
check_kept() {
  step "the accessible tree as the reader keeps it: $1"
  echo "$(app_pid a) $1" >"$E2E_WORK/reader.in"
  wait_until 40 grep -q "^$1 [01]$" "$E2E_WORK/reader.replies" ||
    fail "the reader did not answer: $(tail -n 5 "$E2E_WORK/reader.out")"
  sed -n "/^stage $1 (as kept):$/,\$p" "$E2E_WORK/reader.out"
  grep -q "^$1 0$" "$E2E_WORK/reader.replies" || fail "the reader's view of \"$1\" is not the table's"
}

step "start the program"
e2e_app a
window MANAGER a "Horalind"

step "open the database and bring up every window the manager shows"
open_database a "$MANAGER" "$DB"
press "$MANAGER" "$AT_RECORDS"
window BROWSER a "Horalind - *PROJEKT.TDB"
press "$MANAGER" "$AT_CREATE"
window CREATE a "$CREATE_TITLE"
press "$MANAGER" "$AT_HELP"
window HELP a "Horalind - Hilfe"
press "$MANAGER" "$AT_ABOUT"
window ABOUT a "Horalind - About"
check windows
# The windows in their first show, the splash hidden again.
check_kept windows
step "close the browser and the about box and show them again"
# Clicked, the close button is read by the reader as its window goes.
press "$BROWSER" "$AT_BROWSER_CLOSE"
no_window a "Horalind - *PROJEKT.TDB"
press "$ABOUT" "$AT_ABOUT_OK"
no_window a "Horalind - About"
press "$MANAGER" "$AT_RECORDS"
window BROWSER a "Horalind - *PROJEKT.TDB"
press "$MANAGER" "$AT_ABOUT"
window ABOUT a "Horalind - About"
check_kept windows-again
kill "$READER"; wait "$READER" 2>/dev/null

check step-buttons

step "the browser's context menu opens the correction dialog on record 1"
keys "$BROWSER" shift+F10
wait_until 10 menu_shown a || fail "Shift+F10 opened no context menu"
keys "$BROWSER" Down Return
window EDIT a "Horalind - Datensatz ändern"
check record-edit
keys "$EDIT" Escape
no_window a "Horalind - Datensatz ändern"

step "start a session"
press "$MANAGER" "$AT_START"
window USERDIALOG a "Benutzernummer"
check user-number
check user-number-up
keys "$USERDIALOG" Up Prior Prior Next
check user-number-keys
keys "$USERDIALOG" Return
window CLOCK a "Horalind - *PROJEKT.TDB"
check clock
check clock-minute

step "the stop's question"
press "$CLOCK" "$AT_MANAGER"
window MANAGER a "Horalind"
ask_stop a "$MANAGER"
check confirm
keys "$CONFIRM" n
no_window a "Confirm"

step "an error box: the create-database dialog's OK without a name"
press "$MANAGER" "$AT_CREATE"
window CREATE a "$CREATE_TITLE"
press "$CREATE" "$AT_CREATE_OK"
window ERROR a "Error"
check error
keys "$ERROR" Return
no_window a "Error"

step "end the program"
press "$MANAGER" "$AT_EXIT"
e2e_end a 0
echo "accessibility: every window as the table says"
