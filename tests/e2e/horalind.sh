# The program's windows as a person meets them: their titles, and the
# controls at the middle of their designed places, relative to each window's
# client area. Sourced after harness.sh.

# Manager window "Horalind".
AT_CREATE="92 24"     # "Datenbank erstellen"
AT_OPEN="92 56"       # "Datenbank öffnen"
AT_START="92 136"     # "Arbeit starten"
AT_STOP="92 168"      # "Arbeit stoppen"
AT_RECORDS="93 215"   # "Datensätze zeigen"
AT_ABOUT="93 263"     # "&About"
AT_HELP="93 295"      # "Hilfe"
AT_EXIT="92 336"      # "Beenden"
# Clock window "Horalind - ...".
AT_START_TIME="205 23"  # StartEdit
AT_MANAGER="421 21"   # "Manager"
# Record browser "Horalind - ...".
AT_BROWSER_CLOSE="312 28"  # "Schliessen"
AT_RECORD_DATE="158 23"    # DateEdit
AT_RECORD_USER="100 138"   # UserEdit, in the panel at 0,120
# Create-database dialog: its caption becomes "Horalind - " and the open
# directory once the directory list has opened one.
CREATE_TITLE="@(Neue Datenbank erstellen|Horalind - *)"
AT_NAME="100 18"           # FileNameEdit
AT_CREATE_OK="245 20"      # "OK"
# Help window "Horalind - Hilfe".
AT_HELP_CLOSE="381 276"    # "Schliessen"
# About box "Horalind - About".
AT_ABOUT_OK="168 156"      # "OK"

# "TIME00", as bytes_of shows it.
SIGNATURE="84 73 77 69 48 48"

# The file's bytes as decimal numbers on one line.
bytes_of() { od -An -tu1 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

minute_of_day() { echo $((10#$(date +%H) * 60 + 10#$(date +%M))); }

# Clicks the control at one of the places above: press WIN AT_...
press() {
  local w=$1 at=$2
  # shellcheck disable=SC2086
  click "$w" $at
}

# What the keys pressed in WIN put on the clipboard goes into VAR:
# copy_text VAR WIN KEY...
copy_text() {
  local var=$1 w=$2
  shift 2
  # xclip stays to serve what it was given; it must not hold our output.
  printf '' | xclip -selection clipboard -i >/dev/null 2>&1
  keys "$w" "$@"
  wait_until 10 eval '[ -n "$(timeout 5 xclip -selection clipboard -o 2>/dev/null)" ]' ||
    fail "$* in window $w put nothing on the clipboard"
  printf -v "$var" '%s' "$(timeout 5 xclip -selection clipboard -o 2>/dev/null)"
}

# The text of the message box WIN, as its Ctrl+C copies it, into VAR.
box_text() { copy_text "$1" "$2" ctrl+c; }

# "Datenbank erstellen" in program ID's manager window MANAGER: the name
# typed into the dialog's name field, then its OK. The directory list starts
# in the program's current directory, its home.
create_database() {
  local id=$1 manager=$2 name=$3 dialog
  press "$manager" "$AT_CREATE"
  window dialog "$id" "$CREATE_TITLE"
  press "$dialog" "$AT_NAME"
  type_into "$dialog" "$name"
  press "$dialog" "$AT_CREATE_OK"
  no_window "$id" "$CREATE_TITLE"
}

# "Datenbank öffnen" in program ID's manager window MANAGER: the path typed
# into the dialog's name field, then Enter.
open_database() {
  local id=$1 manager=$2 path=$3 dialog
  press "$manager" "$AT_OPEN"
  window dialog "$id" "Öffnen"
  type_into "$dialog" "$path"
  keys "$dialog" Return
  no_window "$id" "Öffnen"
}

# "Arbeit starten", the user number, Enter. The user-number dialog's window
# is left in USERDIALOG, the clock window that comes in CLOCK.
start_session() {
  local id=$1 manager=$2 number=$3
  press "$manager" "$AT_START"
  window USERDIALOG "$id" "Benutzernummer" 5
  # The number field has the focus, its text selected: typing replaces it.
  type_into "$USERDIALOG" "$number"
  keys "$USERDIALOG" Return
  no_window "$id" "Benutzernummer"
  window CLOCK "$id" "Horalind - *"
}

# "Arbeit stoppen"; the confirmation box is left open, in CONFIRM.
ask_stop() {
  local id=$1 manager=$2
  press "$manager" "$AT_STOP"
  window CONFIRM "$id" "Confirm"
}

# A context menu of program ID is up: the one kind of window the window
# manager does not frame.
menu_shown() {
  local w
  for w in $(mapped_windows "$1"); do
    xwininfo -id "$w" 2>/dev/null | grep -q "Override Redirect State: yes" && return 0
  done
  return 1
}
