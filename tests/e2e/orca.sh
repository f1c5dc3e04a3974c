#!/usr/bin/env bash
# A whole session with the screen reader Orca, by keyboard only: the real
# program under Xvfb and openbox, Orca and the accessibility bus in a private
# D-Bus session, all started here. Orca's speech is read from its debug
# output (no speech server, no sound: SPEECHD_CMD keeps it from starting
# one) and checked step by step against the table HEARD below.
#   orca.sh PROGRAM SHOTS
# shellcheck source=preamble.sh
source "$(dirname "$0")/preamble.sh" "$@"
# shellcheck source=a11y_bus.sh
. "$here/a11y_bus.sh"

# What Orca must say after each step, as extended regular expressions, one
# per line, each to be met by a line of speech. A step with a line "once:"
# before an expression must hear it exactly once; "never:" not at all.
RECORD_0="Benutzer 007, Datum 21\.12\.26, Startzeit 08:15, Stopzeit 12:30, Arbeitszeit 04:15"
RECORD_1="Benutzer 007, Datum 21\.12\.26, Startzeit 13:00, Stopzeit 17:05, Arbeitszeit 04:05"
RECORD_2="Benutzer 012, Datum 22\.12\.26, Startzeit 09:40, Stopzeit 11:55, Arbeitszeit 02:15"
declare -A HEARD=(
  [start]=$'Horalind frame\nDatenbank erstellen push button'
  [open]=$'Horalind frame'
  [user-number]=$'Benutzernummer dialog\nBitte Benutzernummer eingeben: 0 spin button'
  [up]=$'once:^1$'
  [up-again]=$'once:^2$'
  [page-up]=$'once:^12$'
  [page-down]=$'once:^2$'
  [clock]=$'frame\nUhr: read only text\n[0-9]{2}:[0-9]{2}'
  [confirm]=$'Confirm\nZeitwerte speichern'
  [browser]=$'PROJEKT\\.TDB frame\nDatensatz: text'
  # Flat review from the field "Datensatz:": its line, the one below with
  # the labels and the step buttons, the one above.
  [review-line]='^007 0$'
  [review-below]=$'^Benutzer: Datensatz: Vorheriger Datensatz Nächster Datensatz$'
  [review-above]='^Arbeitszeit: 04:15$'
  # Shown again: the last step's message is not news, and flat review still
  # reads the button that closed the window.
  [browser-again]=$'PROJEKT\\.TDB frame\nnever:notification'
  [review-buttons]=$'^Löschen$\n^Schliessen$'
  [next]="once:^notification Datensatz 1: $RECORD_1"
  [next-again]="once:^notification Datensatz 2: $RECORD_2"
  [previous]="once:^notification Datensatz 1: $RECORD_1"
  [delete]="once:^notification Datensatz 1 gelöscht\\. Datensatz 0: $RECORD_0"
  [help]=$'Horalind - Hilfe dialog\nÜbersicht push button'
  [overview]=$'once:^notification Horalind : Übersicht\\. Mit diesem Programm bewahren Sie immer den Überblick'
  [new-db]=$'once:^notification Horalind : Neue Datenbank erstellen\\. Wenn Sie im Hauptmenü diesen Knopf drücken, wird ein'
  [memo]=$'Horalind : Neue Datenbank erstellen read only text'
  [say-all]=$'neues Fenster geöffnet, mit dem Sie den Namen der neuen\nmit der Arbeit beginnen'
)

SPOKEN=""
# A failed run keeps Orca's debug output beside the screenshots.
orca_cleanup() {
  local code=$?
  if [ "$code" -ne 0 ] && [ -n "$SPOKEN" ] && [ -f "$SPOKEN" ]; then
    mkdir -p "$SHOTS" && cp "$SPOKEN" "$SHOTS/orca-debug.out" &&
      echo "Orca's debug output: $SHOTS/orca-debug.out" >&2
  fi
  a11y_cleanup
}
e2e_begin orca openbox "$SHOTS"
trap orca_cleanup EXIT
e2e_need orca
a11y_start

step "start Orca"
# No echo of the keys pressed: what is heard is what the program says.
mkdir -p "$E2E_WORK/orca"
cat >"$E2E_WORK/orca/user-settings.conf" <<'EOF'
{"general": {"enableKeyEcho": false, "enableEchoByCharacter": false,
             "enableEchoByWord": false, "enableEchoBySentence": false,
             "enableSound": false, "enableTutorialMessages": false},
 "pronunciations": {}, "keybindings": {},
 "profiles": {"default": {"profile": ["Default", "default"]}}}
EOF
# Orca runs this at its start: its debug output goes out line by line, so
# that what it says can be read while it runs.
cat >"$E2E_WORK/orca/orca-customizations.py" <<'EOF'
import orca.debug
if orca.debug.debugFile:
    orca.debug.debugFile.reconfigure(line_buffering=True)
EOF
SPOKEN=$E2E_WORK/orca-debug.out
# Through the interpreter: Orca will not start while a process named orca
# runs for the user (a desktop's screen reader, another test), and a desktop's
# Orca is not kept from starting by this one.
SPEECHD_CMD=/bin/false /usr/bin/python3 "$(command -v orca)" -u "$E2E_WORK/orca" \
  --debug-file="$SPOKEN" >"$E2E_WORK/orca.log" 2>&1 &
BUS_PIDS+=($!)
wait_until 60 grep -aq "SPEECH OUTPUT: 'Screen reader on.'" "$SPOKEN" 2>/dev/null ||
  fail "Orca did not start: $(tail -n 5 "$E2E_WORK/orca.log")"

# Orca's speech so far, one utterance a line, without the voice that
# follows it ({...}, or [{...}] for a line of flat review).
speech() {
  grep -a "SPEECH OUTPUT: '" "$SPOKEN" | sed "s/^.*SPEECH OUTPUT: '//; s/'[ ]*\[\?{.*$//; s/'$//; s/ *$//"
}
MARK=0
# Waits until Orca has had nothing to do for two seconds; it works through
# the program's events in its own time.
settle() {
  local size last=-1 quiet=0 deadline=$((SECONDS + 40))
  while ((SECONDS < deadline)); do
    size=$(stat -c %s "$SPOKEN")
    if [ "$size" = "$last" ]; then
      quiet=$((quiet + 1))
      ((quiet >= 8)) && return 0
    else
      quiet=0
      last=$size
    fi
    sleep 0.25
  done
  fail "Orca did not settle"
}
# What Orca said since the last mark, into SAID; moves the mark.
heard() {
  settle
  local all
  all=$(speech)
  SAID=$(tail -n +"$((MARK + 1))" <<<"$all")
  MARK=$(wc -l <<<"$all")
  echo "  heard: $(tr '\n' '|' <<<"$SAID")"
}
# Checks SAID against the table's row for the step.
expect() {
  local name=$1 line rule count
  [ -n "${HEARD[$name]+x}" ] || fail "no row \"$name\" in the table"
  while IFS= read -r line; do
    rule=any
    case $line in once:*) rule=once; line=${line#once:} ;; never:*) rule=never; line=${line#never:} ;; esac
    count=$(grep -cE -- "$line" <<<"$SAID")
    case $rule in
      any) ((count >= 1)) || fail "Orca did not say /$line/; it said: $SAID" ;;
      once) ((count == 1)) || fail "Orca said /$line/ $count times, not once; it said: $SAID" ;;
      never) ((count == 0)) || fail "Orca said /$line/; it said: $SAID" ;;
    esac
  done <<<"${HEARD[$name]}"
}
# The step NAME: keys pressed into window WIN, then what Orca says checked.
say() {
  local name=$1 w=$2
  shift 2
  step "$name${*:+: $*}"
  # Without keys: what the step before brought about.
  if [ $# -gt 0 ]; then
    heard >/dev/null
    # One key after the other, each once Orca has done with the one before.
    keys "$w" "$1"
    shift
    local key
    for key in "$@"; do
      settle
      keys "$w" "$key"
    done
  fi
  heard
  expect "$name"
}
# Tab until Orca names the control, as a user finds it.
tab_to() {
  local w=$1 target=$2 i
  step "Tab to \"$target\""
  heard >/dev/null
  for ((i = 0; i < 14; i++)); do
    keys "$w" Tab
    heard
    grep -qF -- "$target" <<<"$SAID" && return 0
  done
  fail "Tab never reached \"$target\""
}
TIME_SPOKEN='^[0-9]{2}:[0-9]{2}( h)?$'

step "write a database with three records"
DB="$HOME/PROJEKT.TDB"
printf 'TIME00\x07\x08\x0f\x0c\x1e\x15\x0c\x1a\x07\x0d\x00\x11\x05\x15\x0c\x1a\x0c\x09\x28\x0b\x37\x16\x0c\x1a' >"$DB"

step "start the program"
e2e_app a
window MANAGER a "Horalind"
say start "$MANAGER"

tab_to "$MANAGER" "Datenbank öffnen push button"
keys "$MANAGER" space
window DIALOG a "Öffnen"
settle
type_into "$DIALOG" "$DB"
say open "$DIALOG" Return
no_window a "Öffnen"

tab_to "$MANAGER" "Arbeit starten push button"
keys "$MANAGER" space
window USERDIALOG a "Benutzernummer"
say user-number "$USERDIALOG"
say up "$USERDIALOG" Up
say up-again "$USERDIALOG" Up
say page-up "$USERDIALOG" Prior
say page-down "$USERDIALOG" Next
keys "$USERDIALOG" BackSpace 7
keys "$USERDIALOG" Return
window CLOCK a "Horalind - *PROJEKT.TDB"
say clock "$CLOCK"

step "the clock's field has the focus: the time is not read again at every tick"
heard >/dev/null
sleep 16
heard
spoken_times=$(grep -cE "$TIME_SPOKEN" <<<"$SAID")
# Three ticks; a change of the minute among them may be read once.
((spoken_times <= 1)) || fail "Orca read the time $spoken_times times in 16 s: $SAID"

tab_to "$CLOCK" "Manager push button"
step "the focus is on the button: the time is not read at all"
heard >/dev/null
sleep 16
heard
spoken_times=$(grep -cE "$TIME_SPOKEN" <<<"$SAID")
((spoken_times == 0)) || fail "Orca read the time with the focus elsewhere: $SAID"

keys "$CLOCK" space
window MANAGER a "Horalind"
tab_to "$MANAGER" "Arbeit stoppen push button"
keys "$MANAGER" space
window CONFIRM a "Confirm"
say confirm "$CONFIRM"
keys "$CONFIRM" Return
no_window a "Confirm"
wait_until 10 eval '[ "$(stat -c %s "$DB")" = 38 ]' || fail "the session was not saved"

tab_to "$MANAGER" "Datensätze zeigen push button"
keys "$MANAGER" space
window BROWSER a "Horalind - *PROJEKT.TDB"
say browser "$BROWSER"
say review-line "$BROWSER" KP_Up
say review-below "$BROWSER" KP_Page_Up
say review-above "$BROWSER" KP_Home KP_Home
say next "$BROWSER" Next
say next-again "$BROWSER" Next
say previous "$BROWSER" Prior
tab_to "$BROWSER" "Löschen push button"
say delete "$BROWSER" space
step "the record on display was the one deleted"
[ "$(bytes_of "$DB" | cut -d' ' -f1-22)" = "$SIGNATURE 7 8 15 12 30 21 12 26 12 9 40 11 55 22 12 26" ] &&
  [ "$(stat -c %s "$DB")" = 30 ] ||
  fail "not record 1 was deleted: $(bytes_of "$DB")"
tab_to "$BROWSER" "Schliessen push button"
keys "$BROWSER" space
no_window a "Horalind - *PROJEKT.TDB" 5 || true
tab_to "$MANAGER" "Datensätze zeigen push button"
keys "$MANAGER" space
window BROWSER a "Horalind - *PROJEKT.TDB"
say browser-again "$BROWSER"
# From the field line up to the line of "Schliessen", at the top.
say review-buttons "$BROWSER" KP_Up KP_Home KP_Home KP_Home KP_Home KP_Home
tab_to "$BROWSER" "Schliessen push button"
keys "$BROWSER" space
no_window a "Horalind - *PROJEKT.TDB" 5 || true

tab_to "$MANAGER" "Hilfe push button"
keys "$MANAGER" space
window HELP a "Horalind - Hilfe"
say help "$HELP"
say overview "$HELP" space
tab_to "$HELP" "DB erstellen push button"
say new-db "$HELP" space
tab_to "$HELP" "Horalind : Neue Datenbank erstellen"
expect memo
say say-all "$HELP" KP_Add
tab_to "$HELP" "Schliessen push button"
keys "$HELP" space
no_window a "Horalind - Hilfe"

tab_to "$MANAGER" "Beenden push button"
keys "$MANAGER" space
e2e_end a 0
echo "orca: every step was heard as the table says"
