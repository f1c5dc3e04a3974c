#!/usr/bin/env bash
# The focus mark as a person sees it on the real screen under openbox: from
# the first show of the manager window the first button is marked, without a
# key pressed; Tab moves the mark; in the clock window the read-only time
# fields are marked too. Each mark is read off the screen and compared with
# the same pixel once the mark has moved on: at least 3:1.
#
# usage: focus.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
e2e_begin focus openbox "$SHOTS"
e2e_need import convert python3

# The colour of one pixel of the window's client area, as rrggbb.
pixel() {
  import -window "$1" png:- 2>/dev/null |
    convert png:- -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p'
}

# marked_then_moved NAME WIN X Y X2 Y2: the pixel X,Y just outside a control
# carries the mark; Tab moves it to the pixel X2,Y2 outside the next control.
# The mark's colour against what the pixel shows without it must reach 3:1.
marked_then_moved() {
  local name=$1 w=$2 x=$3 y=$4 x2=$5 y2=$6 marked plain next ratio
  step "$name is marked"
  # Beside the next control, where no mark is yet: the window's own colour.
  wait_until 10 eval '[ -n "$(pixel "$w" "$x2" "$y2")" ] && [ "$(pixel "$w" "$x" "$y")" != "$(pixel "$w" "$x2" "$y2")" ]' ||
    fail "nothing marks $name: $(pixel "$w" "$x" "$y") beside it, as elsewhere"
  marked=$(pixel "$w" "$x" "$y")
  plain=$(pixel "$w" "$x2" "$y2")
  step "Tab moves the mark on from $name"
  keys "$w" Tab
  wait_until 10 eval '[ "$(pixel "$w" "$x" "$y")" != "$marked" ]' || fail "the mark stays at $name"
  next=$(pixel "$w" "$x2" "$y2")
  [ "$next" != "$plain" ] || fail "the next control is not marked"
  ratio=$(contrast "$marked" "$(pixel "$w" "$x" "$y")")
  echo "  mark $marked over $(pixel "$w" "$x" "$y"): $ratio:1; next $next over $plain: $(contrast "$next" "$plain"):1"
  python3 -c "import sys; sys.exit(0 if $ratio >= 3 else 1)" || fail "the mark of $name stands out only $ratio:1"
  ratio=$(contrast "$next" "$plain")
  python3 -c "import sys; sys.exit(0 if $ratio >= 3 else 1)" || fail "the mark after Tab stands out only $ratio:1"
}

db="$HOME/ZEIT.TDB"
printf 'TIME00' >"$db"

step "start the program"
e2e_app A
window manager A "Horalind" 30

# "Datenbank erstellen" at 8,12 and "Datenbank öffnen" at 8,44, 25 high:
# the column left of each, at half its height.
marked_then_moved "\"Datenbank erstellen\"" "$manager" 7 24 7 56

step "the correction dialog from the manager's context menu"
open_database A "$manager" "$db"
focus "$manager"
xdotool mousemove --window "$manager" 92 118 click 3 || fail "no right click"
wait_until 10 menu_shown A || fail "no context menu opened"
keys "$manager" Down Return
window dialog A "Horalind - Sitzung nachtragen" 10
# UserEdit at 100,13 and DateEdit at 100,37, 21 high: the column left of each.
marked_then_moved "the dialog's user number" "$dialog" 99 23 99 47
keys "$dialog" Escape
no_window A "Horalind - Sitzung nachtragen"

step "a session: the clock window"
start_session A "$manager" 1
# ClockEdit at 64,16 and StartEdit at 186,15, 17 high, white on black.
marked_then_moved "the read-only clock field" "$CLOCK" 63 24 185 23

step "\"Manager\", \"Beenden\""
press "$CLOCK" "$AT_MANAGER"
window manager A "Horalind"
press "$manager" "$AT_EXIT"
e2e_end A 0
echo "PASS"
