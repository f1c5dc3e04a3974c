# Sourced by the end-to-end tests: a private X server with a window manager,
# the real program started in a home of its own, and steps driven from
# outside with xdotool. Every failure names its step and keeps a screenshot.
#
#   e2e_begin NAME WM SHOTS   X server, window manager (openbox, icewm, or
#                             none), and the folder for screenshots of failed
#                             steps
#   e2e_app ID                starts the program; its pid is in PID_<ID>
#   step TEXT                 names the step that follows
#   fail TEXT                 screenshot, message, exit 1
#   wait_until SECS CMD...    polls CMD until it succeeds, at most SECS
#   window VAR ID TITLE [SECS]  waits for a mapped window of program ID whose
#                             title matches the pattern TITLE; its id goes to VAR
#   no_window ID TITLE [SECS] waits until program ID shows no such window
#   click WIN X Y             left click at X, Y of the window's client area
#   focus WIN                 makes WIN the window that receives the keys
#   keys WIN KEY...           key presses (xdotool names) into WIN
#   type_into WIN TEXT        types TEXT into WIN
#   mapped_windows ID         ids of the mapped top-level windows of ID
#   window_title WIN          the window's title in UTF-8
#   e2e_end ID CODE           waits for program ID to end, checks its status
#
# Waits are bounded and generous, since a loaded machine may be slow, and
# poll instead of sleeping a fixed time.

set -u
# Window titles are UTF-8 ("Öffnen"); xprop, the window manager and bash's
# pattern matching must read them so, whatever the caller's locale.
export LC_ALL=C.UTF-8
# Title patterns may offer alternatives: @(one title|another *).
shopt -s extglob
# Only the private server counts, never a desktop around the test.
unset DISPLAY

E2E_NAME=""
E2E_WORK=""
E2E_SHOTS=""
E2E_STEP="set-up"
E2E_XVFB=""
E2E_WM=""
E2E_APPS=()
E2E_PROGRAM=${E2E_PROGRAM:-}

e2e_cleanup() {
  local pid
  for pid in "${E2E_APPS[@]}"; do
    # A program a test stopped must run again to end.
    kill -0 "$pid" 2>/dev/null && kill "$pid" 2>/dev/null && kill -CONT "$pid" 2>/dev/null
  done
  for pid in "${E2E_APPS[@]}"; do wait "$pid" 2>/dev/null; done
  if [ -n "$E2E_WM" ]; then kill "$E2E_WM" 2>/dev/null; wait "$E2E_WM" 2>/dev/null; fi
  if [ -n "$E2E_XVFB" ]; then kill "$E2E_XVFB" 2>/dev/null; wait "$E2E_XVFB" 2>/dev/null; fi
  [ -n "$E2E_WORK" ] && rm -rf "$E2E_WORK"
  return 0
}

step() {
  E2E_STEP=$*
  echo "step: $E2E_STEP"
}

# A file name made of the step's words.
e2e_slug() { tr -cs 'A-Za-z0-9' '-' <<<"$1" | sed 's/^-*//; s/-*$//' | cut -c1-60; }

screenshot() {
  local file=$1
  if command -v import >/dev/null 2>&1; then
    import -window root "$file" 2>/dev/null && return 0
  fi
  xwd -root -silent >"${file%.png}.xwd" 2>/dev/null && echo "${file%.png}.xwd" && return 0
  return 1
}

fail() {
  echo "FAIL in step \"$E2E_STEP\": $*" >&2
  if [ -n "$E2E_SHOTS" ] && [ -n "${DISPLAY:-}" ]; then
    mkdir -p "$E2E_SHOTS"
    local shot="$E2E_SHOTS/$E2E_NAME-$(e2e_slug "$E2E_STEP").png"
    local written
    if written=$(screenshot "$shot"); then
      echo "screenshot of the failed step: ${written:-$shot}" >&2
    else
      echo "no screenshot could be taken" >&2
    fi
  fi
  local log
  for log in "$E2E_WORK"/*.log; do
    [ -s "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 20 "$log" >&2; }
  done
  exit 1
}

wait_until() {
  local secs=$1
  shift
  local deadline=$((SECONDS + secs))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
  return 0
}

e2e_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
  done
}

wm_ready() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | awk '/window id/{print $NF}')
  [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME >/dev/null 2>&1
}

e2e_begin() {
  E2E_NAME=$1
  local wm=$2
  E2E_SHOTS=$3
  [ -x "$E2E_PROGRAM" ] || fail "no program at \"$E2E_PROGRAM\""
  E2E_PROGRAM=$(realpath "$E2E_PROGRAM")
  e2e_need Xvfb xdotool xprop xwininfo
  [ "$wm" = none ] || e2e_need "$wm"
  E2E_WORK=$(mktemp -d)
  trap e2e_cleanup EXIT
  # Stale screenshots of an earlier run would mislead.
  rm -f "$E2E_SHOTS/$E2E_NAME"-*.png "$E2E_SHOTS/$E2E_NAME"-*.xwd 2>/dev/null

  step "start the X server"
  # Xvfb picks a free display and writes its number once it accepts clients;
  # -noreset keeps it up when the last client goes.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$E2E_WORK/display" 2>"$E2E_WORK/xvfb.log" &
  E2E_XVFB=$!
  wait_until 20 test -s "$E2E_WORK/display" || fail "Xvfb gave no display number"
  export DISPLAY=":$(head -n1 "$E2E_WORK/display")"
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY XDG_SESSION_TYPE
  mkdir -p "$E2E_WORK/home"
  export HOME="$E2E_WORK/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_RUNTIME_DIR="$E2E_WORK/run"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

  [ "$wm" = none ] && return 0
  step "start the window manager $wm"
  case $wm in
    openbox) openbox --sm-disable >"$E2E_WORK/wm.log" 2>&1 & ;;
    icewm) icewm >"$E2E_WORK/wm.log" 2>&1 & ;;
    *) "$wm" >"$E2E_WORK/wm.log" 2>&1 & ;;
  esac
  E2E_WM=$!
  wait_until 30 wm_ready || fail "$wm did not take over the screen"
}

# The program, in the work folder, which is its home too.
e2e_app() {
  local id=$1
  ( cd "$HOME" && exec "$E2E_PROGRAM" ) >"$E2E_WORK/app-$id.log" 2>&1 &
  local pid=$!
  E2E_APPS+=("$pid")
  printf -v "PID_$id" '%s' "$pid"
}

app_pid() { local v="PID_$1"; echo "${!v}"; }

window_title() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null |
    sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p' | sed 's/\\"/"/g'
}

mapped_windows() {
  xdotool search --onlyvisible --pid "$(app_pid "$1")" 2>/dev/null | sort -u
}

# Prints the window and succeeds when the program shows one whose title
# matches the pattern (a plain title matches only itself).
find_window() {
  local id=$1 title=$2 w
  for w in $(mapped_windows "$id"); do
    # shellcheck disable=SC2053
    if [[ "$(window_title "$w")" == $title ]]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# Sets a variable rather than printing, so that a failure ends the test
# and not only a subshell.
window() {
  local var=$1 id=$2 title=$3 secs=${4:-20} w=""
  local deadline=$((SECONDS + secs))
  while ! w=$(find_window "$id" "$title"); do
    kill -0 "$(app_pid "$id")" 2>/dev/null || fail "the program ended while waiting for \"$title\""
    ((SECONDS < deadline)) || fail "no window \"$title\" within $secs s"
    sleep 0.05
  done
  printf -v "$var" '%s' "$w"
}

no_window() {
  local id=$1 title=$2 secs=${3:-20}
  wait_until "$secs" eval '! find_window "$id" "$title" >/dev/null' ||
    fail "window \"$title\" still shown after $secs s"
}

is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

focus() {
  local w=$1
  is_active "$w" && return 0
  xwininfo -id "$w" >/dev/null 2>&1 || fail "window $w is gone"
  xdotool windowactivate "$w" >/dev/null 2>&1
  wait_until 10 is_active "$w" || fail "window $w did not take the keyboard"
}

click() {
  local w=$1 x=$2 y=$3
  # In front first, so that no other window takes the click.
  focus "$w"
  xdotool mousemove --window "$w" "$x" "$y" click 1 ||
    fail "could not click at $x,$y of window $w"
}

keys() {
  local w=$1
  shift
  focus "$w"
  xdotool key --delay 30 "$@" || fail "could not press $*"
}

type_into() {
  local w=$1 text=$2
  focus "$w"
  xdotool type --delay 20 -- "$text" || fail "could not type \"$text\""
}

e2e_end() {
  local id=$1 expected=$2 pid code
  pid=$(app_pid "$id")
  wait_until 20 eval '! kill -0 '"$pid"' 2>/dev/null' || fail "the program did not end"
  wait "$pid"
  code=$?
  [ "$code" -eq "$expected" ] || fail "the program ended with status $code, not $expected"
}

# contrast RRGGBB RRGGBB: the WCAG contrast ratio of two colours.
contrast() {
  /usr/bin/python3 - "$1" "$2" <<'EOF'
import sys
def lum(h):
    def lin(c):
        c = c / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (int(h[i:i + 2], 16) for i in (0, 2, 4))
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)
a, b = lum(sys.argv[1]), lum(sys.argv[2])
print("%.2f" % ((max(a, b) + 0.05) / (min(a, b) + 0.05)))
EOF
}
