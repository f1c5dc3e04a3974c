#!/usr/bin/env bash
# The program natively on Wayland under KWin, on its virtual output, started
# by the test in a private D-Bus session and runtime folder of its own.
# KWin takes no keys from outside here, so the buttons are pressed through
# the accessibility bus, and the windows are looked at through a KWin script
# of the test's, which prints their frames in stacking order:
#  - the manager window and the clock window stand at their designed places;
#  - the clock window's three time fields are covered by no window that
#    stands above it, with the manager shown from the clock window and with
#    a "Confirm" box over the manager;
#  - the edge a window gets natively is nothing to a screen reader: the
#    user-number dialog and the box hold the controls of their tables;
#  - the scripts the program hands KWin leave no file behind.
#
# usage: kwin.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
E2E_NAME=kwin
E2E_PROGRAM=$(realpath "$E2E_PROGRAM")
PYTHON=/usr/bin/python3
KWIN=/usr/bin/kwin_wayland
e2e_need "$KWIN" "$PYTHON"
"$PYTHON" -c 'import pyatspi' 2>/dev/null || fail "$PYTHON cannot import pyatspi (python3-pyatspi)"

E2E_WORK=$(mktemp -d)
# shellcheck source=a11y_bus.sh
. "$here/a11y_bus.sh"
trap a11y_cleanup EXIT
unset WAYLAND_DISPLAY SWAYSOCK QT_QPA_PLATFORM QT_WAYLAND_DISABLE_WINDOWDECORATION \
  QT_WAYLAND_DECORATION
mkdir -p "$E2E_WORK/home" "$E2E_WORK/kwin"
export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
export XDG_RUNTIME_DIR="$E2E_WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
a11y_start

# Debian gives kwin_wayland a file capability, which a container may not
# grant: a copy has none.
if ! "$KWIN" --version >/dev/null 2>&1; then
  cp "$KWIN" "$E2E_WORK/kwin/kwin_wayland"
  KWIN=$E2E_WORK/kwin/kwin_wayland
fi

step "start KWin on a virtual output"
SOCKET=horalind-kwin
# What the scripts print goes to KWin's log, under "js".
env -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON HOME="$E2E_WORK/kwin" QT_LOGGING_RULES="js.debug=true" \
  "$KWIN" --virtual --no-lockscreen --no-global-shortcuts --width 1024 --height 768 \
  --socket "$SOCKET" >"$E2E_WORK/kwin.log" 2>&1 &
BUS_PIDS+=($!)
kwin_ready() {
  dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.kde.KWin 2>/dev/null |
    grep -q true && [ -S "$XDG_RUNTIME_DIR/$SOCKET" ]
}
wait_until 60 kwin_ready || fail "KWin did not start: $(tail -n 5 "$E2E_WORK/kwin.log")"
export WAYLAND_DISPLAY=$SOCKET

scripting() {
  dbus-send --session --print-reply=literal --reply-timeout=5000 --dest=org.kde.KWin /Scripting \
    "org.kde.kwin.Scripting.$1" "${@:2}"
}

# The program's windows in KWin's stacking order, lowest first, one a line:
# id, x, y, width, height, focused (1 or 0), title. A script of its own
# prints them, each line marked, and an end line once it is through.
windows() {
  local mark="list-$BASHPID-$RANDOM" file
  file="$E2E_WORK/kwin/$mark.js"
  cat >"$file" <<EOF
var all = workspace.windowList ? workspace.windowList() : workspace.clientList();
var mine = [];
for (var i = 0; i < all.length; i++) if (all[i].pid === $APP) mine.push(all[i]);
mine.sort(function (a, b) { return a.stackingOrder - b.stackingOrder; });
for (var j = 0; j < mine.length; j++) {
  var w = mine[j], g = w.frameGeometry;
  print("$mark " + String(w.internalId).replace(/[{} ]/g, "") + " " + Math.round(g.x) + " " +
        Math.round(g.y) + " " + Math.round(g.width) + " " + Math.round(g.height) + " " +
        (w.active ? 1 : 0) + " " + w.caption);
}
print("$mark end");
EOF
  scripting loadScript string:"$file" string:"$mark" >/dev/null 2>&1 && scripting start >/dev/null 2>&1 &&
    wait_until 10 grep -aq "^js: $mark end$" "$E2E_WORK/kwin.log"
  scripting unloadScript string:"$mark" >/dev/null 2>&1
  rm -f "$file"
  grep -a "^js: $mark " "$E2E_WORK/kwin.log" | grep -v " end$" | sed "s/^js: $mark //"
}
# shellcheck source=covering.sh
source "$here/covering.sh"

press() {
  kill -0 "$APP" 2>/dev/null || fail "the program ended: $(tail -n 5 "$E2E_WORK/app.log")"
  "$PYTHON" "$here/accessibility.py" "$APP" --press "$1" "$2" >"$E2E_WORK/press.out" 2>&1 ||
    fail "could not press \"$2\" in \"$1\": $(cat "$E2E_WORK/press.out")"
}
# The windows of one stage checked against the accessibility walk's table.
check() {
  "$PYTHON" "$here/accessibility.py" "$APP" "$1" >"$E2E_WORK/walk.out" 2>&1 ||
    fail "$(cat "$E2E_WORK/walk.out")"
  echo "  the accessible tree of \"$1\" is the table's"
}
# Waits until the window with the title stands at x, y.
until_at() {
  local title=$1 x=$2 y=$3 line
  wait_until 10 eval 'line=$(window_named "$title") && [ "$(cut -d" " -f2,3 <<<"$line")" = "$x $y" ]' ||
    fail "the window \"$title\" is not at $x,$y; the windows are:
$(windows)"
  echo "  \"$title\" at $x,$y"
}

step "start the program natively"
( cd "$HOME" && exec env QT_QPA_PLATFORM=wayland "$E2E_PROGRAM" ) >"$E2E_WORK/app.log" 2>&1 &
APP=$!
E2E_APPS+=("$APP")
until_focused '^Horalind$'
until_at '^Horalind$' 388 169

step "a session: \"Datenbank erstellen\" and back, \"Arbeit starten\", the user number"
press Horalind "Datenbank erstellen"
until_focused '^Neue Datenbank erstellen$'
press "Neue Datenbank erstellen" Abbruch
until_focused '^Horalind$'
press Horalind "Arbeit starten"
until_focused '^Benutzernummer$'
check user-number
press Benutzernummer OK
until_focused '^Horalind -'
until_at '^Horalind -' 215 601

step "\"Manager\" in the clock window shows the manager"
# No database was made, so the clock window's caption names none.
press "Horalind - " Manager
until_focused '^Horalind$'
fields_uncovered "the manager shown"
until_at '^Horalind$' 388 169

step "\"Arbeit stoppen\": a \"Confirm\" box over the manager"
press Horalind "Arbeit stoppen"
until_focused '^Confirm$'
check confirm
fields_uncovered "the Confirm box up"

step "the box answered No ends the session"
press Confirm No
wait_until 20 eval '[ -z "$(window_named "^Horalind -")" ]' || fail "the clock window stays after No"

step "the program's scripts leave no file behind"
press Horalind Beenden
wait_until 20 eval '! kill -0 "$APP" 2>/dev/null' || fail "the program did not end"
left=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'horalind-*.js' -print)
[ -z "$left" ] || fail "files left in the runtime folder: $left"
grep -a 'kwin_scripting' "$E2E_WORK/kwin.log" | grep -i error && fail "a script failed in KWin"
echo "PASS"
