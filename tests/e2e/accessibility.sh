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
LAUNCHER=/usr/libexec/at-spi-bus-launcher
REGISTRY=/usr/libexec/at-spi2-registryd
BUS_PIDS=()

# Children first, each reaped by its own parent before that goes: a process
# whose parent ended first is left to init, which may never reap it here.
stop_tree() {
  local pid=$1 child
  for child in $(pgrep -P "$pid"); do
    stop_tree "$child"
    wait_until 5 test ! -e "/proc/$child"
  done
  kill "$pid" 2>/dev/null
}

a11y_cleanup() {
  e2e_cleanup
  local pid i
  for ((i = ${#BUS_PIDS[@]} - 1; i >= 0; i--)); do pid=${BUS_PIDS[i]}; stop_tree "$pid"; wait "$pid" 2>/dev/null; done
  return 0
}

e2e_begin accessibility openbox "$SHOTS"
trap a11y_cleanup EXIT
e2e_need dbus-daemon dbus-send
[ -x "$LAUNCHER" ] || fail "no accessibility bus launcher at $LAUNCHER (at-spi2-core)"
[ -x "$REGISTRY" ] || fail "no accessibility registry at $REGISTRY (at-spi2-core)"
"$PYTHON" -c 'import pyatspi' 2>/dev/null || fail "$PYTHON cannot import pyatspi (python3-pyatspi)"

step "start a private D-Bus session"
dbus-daemon --session --nofork --nopidfile --print-address=3 \
  3>"$E2E_WORK/session-bus" 2>"$E2E_WORK/dbus.log" &
BUS_PIDS+=($!)
wait_until 10 test -s "$E2E_WORK/session-bus" || fail "the D-Bus session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_WORK/session-bus")
export DBUS_SESSION_BUS_ADDRESS

step "start the accessibility bus and its registry"
"$LAUNCHER" --launch-immediately >"$E2E_WORK/a11y-bus.log" 2>&1 &
BUS_PIDS+=($!)
# Asked only once the launcher holds its name: asking before would have the
# session bus start a launcher of its own, which the test could not stop.
launcher_ready() {
  dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
    grep -q true
}
wait_until 20 launcher_ready || fail "the accessibility bus launcher did not start (at-spi-bus-launcher)"
a11y_address() {
  A11Y_BUS=$(dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.a11y.Bus \
    /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null | grep -o 'unix:[^ ]*')
  [ -n "$A11Y_BUS" ]
}
wait_until 20 a11y_address || fail "the accessibility bus did not start (at-spi-bus-launcher)"
# Started here rather than by the bus, which would leave it to init.
"$REGISTRY" >"$E2E_WORK/registry.log" 2>&1 &
BUS_PIDS+=($!)
registry_ready() {
  dbus-send --bus="$A11Y_BUS" --print-reply=literal --reply-timeout=2000 \
    --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner \
    string:org.a11y.atspi.Registry 2>/dev/null | grep -q true
}
wait_until 20 registry_ready || fail "the accessibility registry did not start (at-spi2-registryd)"
# The desktop would switch the bridge on; there is none.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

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
keys "$USERDIALOG" Return
window CLOCK a "Horalind - *PROJEKT.TDB"
check clock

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
