#!/usr/bin/env bash
# The program natively on Wayland under sway, headless, started by the test
# in runtime folders of its own, driven by a virtual keyboard (wtype) and
# looked at through sway's window tree and screenshots (grim):
#  - the clock window's three time fields are covered by no window that
#    stands above it, with the manager shown from the clock window and with
#    a "Confirm" box over the manager;
#  - only the window with the keyboard shows its focus mark;
#  - the box's edge stands out from the manager behind it.
#
# usage: sway.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
E2E_NAME=sway
E2E_SHOTS=$SHOTS
E2E_PROGRAM=$(realpath "$E2E_PROGRAM")
PYTHON=/usr/bin/python3
e2e_need sway swaymsg grim wtype convert setpriv "$PYTHON"

E2E_WORK=$(mktemp -d)
SWAY=""
KEYBOARD=""
APP=""
cleanup() {
  if [ -n "$APP" ]; then kill "$APP" 2>/dev/null; wait "$APP" 2>/dev/null; fi
  if [ -n "$KEYBOARD" ]; then kill "$KEYBOARD" 2>/dev/null; wait "$KEYBOARD" 2>/dev/null; fi
  if [ -n "$SWAY" ]; then kill "$SWAY" 2>/dev/null; wait "$SWAY" 2>/dev/null; fi
  rm -rf "$E2E_WORK"
}
trap cleanup EXIT
rm -f "$E2E_SHOTS/$E2E_NAME"-*.png 2>/dev/null
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK QT_QPA_PLATFORM QT_WAYLAND_DISABLE_WINDOWDECORATION \
  QT_WAYLAND_DECORATION

# sway refuses to run as root; then it runs as nobody, in a folder of its own.
chmod 755 "$E2E_WORK"
mkdir -p "$E2E_WORK/sway/run" "$E2E_WORK/home" "$E2E_WORK/run"
chmod 700 "$E2E_WORK/sway/run" "$E2E_WORK/run"
as_sway=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$E2E_WORK/sway"
  as_sway=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
# A black screen of the designed size, so that whatever is not black is a
# window; everything else as sway comes.
cat >"$E2E_WORK/sway/config" <<'EOF'
output * bg #000000 solid_color
output HEADLESS-1 resolution 1024x768
xwayland disable
EOF

step "start sway, headless"
env HOME="$E2E_WORK/sway" XDG_RUNTIME_DIR="$E2E_WORK/sway/run" WLR_BACKENDS=headless \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_sway[@]}" \
  sway -c "$E2E_WORK/sway/config" >"$E2E_WORK/sway.log" 2>&1 &
SWAY=$!
wait_until 30 eval 'ls "$E2E_WORK"/sway/run/wayland-* >/dev/null 2>&1' ||
  fail "sway opened no Wayland socket: $(tail -n 5 "$E2E_WORK/sway.log")"
wait_until 30 eval 'ls "$E2E_WORK"/sway/run/sway-ipc.*.sock >/dev/null 2>&1' ||
  fail "sway opened no command socket"
export WAYLAND_DISPLAY SWAYSOCK
WAYLAND_DISPLAY=$(ls "$E2E_WORK"/sway/run/wayland-* | grep -v '\.lock$' | head -n1)
SWAYSOCK=$(ls "$E2E_WORK"/sway/run/sway-ipc.*.sock | head -n1)
export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config" XDG_RUNTIME_DIR="$E2E_WORK/run"
wait_until 30 eval 'swaymsg -t get_outputs 2>/dev/null | grep -q "\"width\": 1024"' ||
  fail "sway's output is not 1024 wide: $(swaymsg -t get_outputs 2>&1 | head -n 20)"

# One virtual keyboard for the whole test: a seat that gains and loses its
# keyboard with every key would lose the first keys to the client's set-up.
wtype -s 600000 &
KEYBOARD=$!

# The program's windows in sway's stacking order, lowest first, one a line:
# id, x, y, width, height, focused (1 or 0), title.
windows() {
  swaymsg -t get_tree 2>/dev/null | "$PYTHON" -c '
import json, sys
pid = int(sys.argv[1])
def walk(n):
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        yield c
        yield from walk(c)
for n in walk(json.load(sys.stdin)):
    if n.get("pid") == pid and n.get("type") in ("con", "floating_con"):
        r = n["rect"]
        print(n["id"], r["x"], r["y"], r["width"], r["height"], int(n["focused"]), n["name"])
' "$APP"
}
press() {
  local key
  for key in "$@"; do
    kill -0 "$APP" 2>/dev/null || fail "the program ended: $(tail -n 5 "$E2E_WORK/app.log")"
    wtype -k "$key" || fail "could not press $key"
    sleep 0.2
  done
}

SHOT="$E2E_WORK/shot.png"
screenshot_now() { grim "$SHOT" 2>/dev/null || fail "grim took no screenshot"; }
keep_shot() {
  mkdir -p "$E2E_SHOTS"
  cp "$SHOT" "$E2E_SHOTS/$E2E_NAME-$1.png" && echo "screenshot: $E2E_SHOTS/$E2E_NAME-$1.png" >&2
}
pixel() {
  convert "$SHOT" -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p'
}
at_least() { "$PYTHON" -c "import sys; sys.exit(0 if $1 >= $2 else 1)"; }

# shellcheck source=covering.sh
source "$here/covering.sh"
when_covered() {
  screenshot_now
  keep_shot "$1"
}
# Waits until the screen shows what the check says, from fresh screenshots:
# a repaint follows the change of the active window a little later.
until_seen() {
  local secs=$1 check=$2 deadline=$((SECONDS + $1))
  while :; do
    screenshot_now
    eval "$check" && return 0
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

step "start the program natively"
( cd "$HOME" && exec env QT_QPA_PLATFORM=wayland "$E2E_PROGRAM" ) >"$E2E_WORK/app.log" 2>&1 &
APP=$!
until_focused '^Horalind$'

step "a session: \"Datenbank erstellen\" and back, \"Arbeit starten\", the user number"
# "Datenbank erstellen" enables "Arbeit starten" at once; the dialog is left
# with Escape.
press space
until_focused '^Neue Datenbank erstellen$'
press Escape
until_focused '^Horalind$'
press Tab Tab Tab space
until_focused '^Benutzernummer$'
press 7 Return
until_focused '^Horalind -'

step "\"Manager\" in the clock window shows the manager"
press Tab Tab Tab space
until_focused '^Horalind$'
fields_uncovered "the manager shown"

read -r _ mx my mw mh _ <<<"$(window_named '^Horalind$')"
read -r _ cx cy _ _ _ <<<"$(window_named '^Horalind -')"
step "only the manager, which has the keyboard, shows its focus mark"
# The manager marks its first button, "Datenbank erstellen" at 8,12: the
# column left of it. The clock window's mark would ring "Manager" at 384,11,
# in white on black: the column left of it at half its height.
marks() {
  ground=$(pixel $((mx + 3)) $((my + 130)))
  marked=$(pixel $((mx + 7)) $((my + 24)))
  clockmark=$(pixel $((cx + 383)) $((cy + 21)))
}
if ! until_seen 10 'marks; [ "$marked" != "$ground" ] && [ "$clockmark" = 000000 ]'; then
  keep_shot marks
  [ "$marked" != "$ground" ] || fail "the manager shows no focus mark: $marked beside its first button, as its ground"
  fail "the clock window, without the keyboard, still shows its focus mark: $clockmark beside \"Manager\""
fi
echo "  manager: $marked beside its first button on $ground; clock: $clockmark beside \"Manager\""

step "\"Arbeit stoppen\": a \"Confirm\" box over the manager"
press Tab Tab Tab Tab space
until_focused '^Confirm$'
fields_uncovered "the Confirm box up"
read -r _ bx by bw bh _ <<<"$(window_named '^Confirm$')"
echo "  box at $bx,$by ${bw}x$bh, manager at $mx,$my ${mw}x$mh, clock at $cx,$cy"

step "the box's edge stands out from the manager's ground"
# Each side of the box at its middle, at least 3:1 against the manager's
# ground: the lowest of the four.
edges() {
  local side name x y edge ratio
  lowest=21 weakest=""
  for side in "left $bx $((by + bh / 2))" "right $((bx + bw - 1)) $((by + bh / 2))" \
    "top $((bx + bw / 2)) $by" "bottom $((bx + bw / 2)) $((by + bh - 1))"; do
    read -r name x y <<<"$side"
    edge=$(pixel "$x" "$y")
    ratio=$(contrast "$edge" "$ground")
    if at_least "$lowest" "$ratio"; then lowest=$ratio weakest="$name edge ($edge at $x,$y)"; fi
  done
  at_least "$lowest" 3
}
if ! until_seen 10 edges; then
  keep_shot box-edge
  fail "the box's $weakest stands out only $lowest:1 from the manager's ground $ground"
fi
echo "  the weakest, the $weakest, stands out $lowest:1 from the manager's ground $ground"

step "only the box, which has the keyboard, shows a focus mark"
# The manager's mark would ring "Arbeit stoppen" at 8,156, 25 high.
behind() {
  managermark=$(pixel $((mx + 7)) $((my + 168)))
  clockmark=$(pixel $((cx + 383)) $((cy + 21)))
}
if ! until_seen 10 'behind; [ "$managermark" = "$ground" ] && [ "$clockmark" = 000000 ]'; then
  keep_shot marks-box
  [ "$managermark" = "$ground" ] ||
    fail "the manager behind the box still shows its focus mark: $managermark beside \"Arbeit stoppen\""
  fail "the clock window behind the box still shows its focus mark: $clockmark beside \"Manager\""
fi

step "the box answered No ends the session"
press Escape
wait_until 20 eval '[ -z "$(window_named "^Horalind -")" ]' || fail "the clock window stays after No"
echo "PASS"
