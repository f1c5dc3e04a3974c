#!/usr/bin/env bash
# A session that the program could not stop: the real program under Xvfb and
# openbox, ended in the middle of a session by SIGTERM (a logout), by
# SIGKILL (a crash), by SIGHUP and by the end of its X server, then started
# again.
# The clock runs sixty times as fast through libfaketime, so that a minute
# is a second and a session crosses midnight within seconds; the program
# is the one that is built, with no clock of its own for tests.
#
# usage: cut_off.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
e2e_begin cut_off openbox "$SHOTS"
e2e_need xclip od strace setpriv

fake_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n1)
[ -n "$fake_lib" ] || fail "libfaketime is not installed"
# Thirty seconds before midnight, sixty times as fast.
FAST_CLOCK="@2025-06-30 23:57:30 x60"

# Root writes any read-only file; the programs run as nobody, so that a
# read-only database refuses the save as it does for a user. The program is
# a copy, reachable from a closed build tree.
as_user=()
mkdir -p "$E2E_WORK/bin"
cp "$E2E_PROGRAM" "$E2E_WORK/bin/horalind"
E2E_PROGRAM="$E2E_WORK/bin/horalind"
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chmod 755 "$E2E_WORK" "$E2E_WORK/bin"
  mkdir -p "$E2E_WORK/run-user"
  chown 65534:65534 "$HOME" "$E2E_WORK/run-user"
  chmod 700 "$E2E_WORK/run-user"
  export XDG_RUNTIME_DIR="$E2E_WORK/run-user"
fi

# launch ID [FAKETIME]: the program, as the harness starts it, with the fast
# clock when one is given.
launch() {
  local id=$1 fake=${2:-} pre=()
  [ -n "$fake" ] && pre=(LD_PRELOAD="$fake_lib" FAKETIME="$fake")
  ( cd "$HOME" && exec "${as_user[@]}" env "${pre[@]}" "$E2E_PROGRAM" ) >"$E2E_WORK/app-$id.log" 2>&1 &
  local pid=$!
  E2E_APPS+=("$pid")
  printf -v "PID_$id" '%s' "$pid"
}

state="$HOME/.local/state/horalind"
db="$HOME/ZEIT.TDB"
records() { ls "$state"/running-*.session 2>/dev/null; }
count_records() { records | wc -l; }
record_of() { ls "$state/running-$(app_pid "$1")-"*.session 2>/dev/null; }
# field FILE KEY: the value of a line "KEY value" of a record.
field() { sed -n "s/^$2 //p" "$1"; }
# "2025-06-30 23:58" -> "30.06.25 23:58 h", as the program writes dates and times.
shown() { sed -E 's/^[0-9]{2}([0-9]{2})-([0-9]{2})-([0-9]{2}) (..:..)$/\3.\2.\1 \4 h/' <<<"$1"; }
# The eight bytes a save of the record appends.
record_bytes() {
  local f=$1 s t
  s=$(field "$f" start)
  t=$(field "$f" sample)
  echo "$(field "$f" user) $((10#${s:11:2})) $((10#${s:14:2})) $((10#${t:11:2})) $((10#${t:14:2})) $((10#${t:8:2})) $((10#${t:5:2})) $((10#${t:2:2}))"
}
valid_record() { [ "$(head -n1 "$1" 2>/dev/null)" = "Horalind running session 2" ] && [ "$(wc -l <"$1")" -eq 7 ]; }
past_midnight() { local f; f=$(record_of "$1") && [[ "$(field "$f" sample)" == 2025-07-01* ]]; }
gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# A session of user USER in program ID under the fast clock, run until its
# record has counted past midnight.
session_past_midnight() {
  local id=$1 user=$2
  launch "$id" "$FAST_CLOCK"
  window manager "$id" "Horalind" 30
  open_database "$id" "$manager" "$db"
  start_session "$id" "$manager" "$user"
  wait_until 20 past_midnight "$id" || fail "the record of program $id did not reach midnight: $(cat "$(record_of "$id")" 2>&1)"
  [ "$(field "$(record_of "$id")" user)" = "$user" ] || fail "the record names user $(field "$(record_of "$id")" user)"
}

# The box WIN's text must name this record's session.
check_question() {
  local text=$1 f=$2
  local want
  want="Eine Sitzung wurde nicht beendet.
Benutzernummer: $(field "$f" user)
Datenbank: /../ZEIT.TDB
Start: $(shown "$(field "$f" start)")
Zuletzt gezählt: $(shown "$(field "$f" sample)")
Zeitwerte bis $(field "$f" sample | cut -c12-) h speichern ?"
  grep -qxF "Confirm" <<<"$text" || fail "the box is no confirmation box: $text"
  [[ "$text" == *"$want"* ]] || fail "the box reads
$text
and not
$want"
}

new_display() {
  step "a new X server and window manager"
  [ -n "$E2E_WM" ] && { kill "$E2E_WM" 2>/dev/null; wait "$E2E_WM" 2>/dev/null; }
  [ -n "$E2E_XVFB" ] && { kill "$E2E_XVFB" 2>/dev/null; wait "$E2E_XVFB" 2>/dev/null; }
  rm -f "$E2E_WORK/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
    3>"$E2E_WORK/display" 2>>"$E2E_WORK/xvfb.log" &
  E2E_XVFB=$!
  wait_until 20 test -s "$E2E_WORK/display" || fail "Xvfb gave no display number"
  export DISPLAY=":$(head -n1 "$E2E_WORK/display")"
  openbox --sm-disable >>"$E2E_WORK/wm.log" 2>&1 &
  E2E_WM=$!
  wait_until 30 wm_ready || fail "openbox did not take over the screen"
}

printf 'TIME00' >"$db"
[ ${#as_user[@]} -gt 0 ] && chown 65534:65534 "$db"
empty=$(bytes_of "$db")

# ---------------------------------------------------------------- SIGTERM
step "a session under the fast clock runs past midnight"
session_past_midnight A 42
rec=$(record_of A)

step "the record is renewed once per counted minute, not at every tick"
log="$E2E_WORK/renames.log"
strace -qq -f -e trace=rename,renameat,renameat2 -o "$log" -p "$(app_pid A)" 2>/dev/null &
tracer=$!
sleep 0.5
first=$(field "$rec" sample)
sleep 3
last=$(field "$rec" sample)
kill -INT "$tracer"
wait "$tracer" 2>/dev/null
minutes=$((10#${last:11:2} * 60 + 10#${last:14:2} - 10#${first:11:2} * 60 - 10#${first:14:2}))
writes=$(grep -c 'running-.*\.session' "$log")
echo "  $writes renames of the record while the clock went from $first to $last ($minutes minutes, about 40 ticks)"
((minutes >= 2)) || fail "the clock advanced only $minutes minutes in 3 s: $first .. $last"
# A loaded machine may let a minute pass between two ticks, so fewer writes
# are fine; more than one per minute is not.
((writes >= 1 && writes <= minutes + 2)) ||
  fail "$writes writes of the record for $minutes counted minutes: $(cat "$log")"

step "SIGTERM, as at a logout with the stop's question open, ends the program cleanly and leaves the record"
press "$CLOCK" "$AT_MANAGER"
window manager A "Horalind"
ask_stop A "$manager"
kill -TERM "$(app_pid A)"
e2e_end A 0
[ "$(records)" = "$rec" ] || fail "records after SIGTERM: $(records)"
valid_record "$rec" || fail "the record is torn: $(cat "$rec")"
[ ! -e "${rec%.session}.tmp" ] || fail "a temporary file stayed"
cp "$rec" "$E2E_WORK/A.record"

step "the next start asks; Yes saves exactly the session up to the last sample"
launch B
window manager B "Horalind" 30
window CONFIRM B "Confirm" 20
box_text text "$CONFIRM"
check_question "$text" "$E2E_WORK/A.record"
keys "$CONFIRM" Return
no_window B "Confirm"
find_window B "horalind" >/dev/null && fail "the save reported an error"
want="$empty $(record_bytes "$E2E_WORK/A.record")"
[ "$(bytes_of "$db")" = "$want" ] || fail "the file holds $(bytes_of "$db"), not $want"
# The stop date is the day of the last sample, after midnight.
[[ "$want" == *" 1 7 25" ]] || fail "the saved record is not dated 01.07.25: $want"
[ "$(count_records)" -eq 0 ] || fail "the record stayed: $(records)"

step "\"Beenden\" during a session leaves nothing behind"
saved=$(bytes_of "$db")
open_database B "$manager" "$db"
start_session B "$manager" 5
# The record is written right after the clock window is shown.
wait_until 10 eval '[ -n "$(record_of B)" ]' || fail "no record while the session runs"

step "a second program does not take the running session for a cut-off one"
launch X
window managerX X "Horalind" 30
sleep 1
find_window X "Confirm" >/dev/null && fail "the running session was offered"
press "$managerX" "$AT_EXIT"
e2e_end X 0
[ -n "$(record_of B)" ] || fail "the second program took the record"

step "\"Beenden\" of the session's program"
press "$CLOCK" "$AT_MANAGER"
window manager B "Horalind"
press "$manager" "$AT_EXIT"
e2e_end B 0
[ -z "$(ls -A "$state")" ] || fail "left in the state directory: $(ls -A "$state")"
[ "$(bytes_of "$db")" = "$saved" ] || fail "the file changed: $(bytes_of "$db")"

# ---------------------------------------------------------------- SIGKILL
step "of two programs in sessions one is killed, the other hung up"
session_past_midnight C 7
session_past_midnight D 8
kill -KILL "$(app_pid C)"
kill -HUP "$(app_pid D)"
e2e_end C 137
e2e_end D 0
# libfaketime's shared memory of a killed program stays behind otherwise.
rm -f "/dev/shm/faketime_shm_$(app_pid C)" "/dev/shm/sem.faketime_sem_$(app_pid C)"
[ "$(count_records)" -eq 2 ] || fail "$(count_records) records after a kill and a hangup"

step "a torn record beside them: reported and kept aside, the two others offered; Escape keeps both"
# Half a record, as a disk without the rename's sync might leave it; its name
# sorts first, so its message comes first.
torn="$state/running-0-torn.session"
head -c 60 "$(records | head -n1)" >"$torn"
[ ${#as_user[@]} -gt 0 ] && chown 65534:65534 "$torn"
cp "$torn" "$E2E_WORK/torn"
two=$(records | grep -v torn | xargs)
launch E
window manager E "Horalind" 30
window report E "Error" 20
box_text text "$report"
want="Eine nicht beendete Sitzung ist nicht lesbar.
Sie wurde beiseitegelegt:
$torn.beiseite"
[[ "$text" == *"$want"* ]] || fail "the message reads
$text"
keys "$report" Return
wait_until 10 gone "$report" || fail "the message stayed"
cmp -s "$torn.beiseite" "$E2E_WORK/torn" || fail "the torn record was not kept aside whole"
# offer_twice KEY: both offers answered with KEY; the users offered go to $offered.
offer_twice() {
  offered=""
  for i in 1 2; do
    window CONFIRM E "Confirm" 20
    box_text text "$CONFIRM"
    offered+=$(sed -n 's/^Benutzernummer: //p' <<<"$text")" "
    keys "$CONFIRM" "$1"
    wait_until 10 gone "$CONFIRM" || fail "the box stayed"
  done
  [ "$(sort <<<"${offered// /$'\n'}" | xargs)" = "7 8" ] || fail "offered users: $offered"
  sleep 0.5
  find_window E "Confirm" >/dev/null && fail "a third box"
}
offer_twice Escape
[ "$(records | xargs)" = "$two" ] || fail "Escape dropped a record: $(records)"
press "$manager" "$AT_EXIT"
e2e_end E 0

step "the next start offers both again; No to both"
launch E
window manager E "Horalind" 30
offer_twice alt+n
[ "$(bytes_of "$db")" = "$saved" ] || fail "the file changed: $(bytes_of "$db")"
[ "$(ls -A "$state")" = "running-0-torn.session.beiseite" ] || fail "in the state directory: $(ls -A "$state")"
rm "$torn.beiseite"
press "$manager" "$AT_EXIT"
e2e_end E 0

# ---------------------------------------------------- the X server goes
step "the X server ends during a session"
session_past_midnight F 9
rec=$(record_of F)
kill "$E2E_XVFB"
wait "$E2E_XVFB" 2>/dev/null
E2E_XVFB=""
wait_until 20 eval '! kill -0 '"$(app_pid F)"' 2>/dev/null' || fail "the program outlived its display"
wait "$(app_pid F)"
echo "  the program ended with status $? when its display went"
[ "$(records)" = "$rec" ] || fail "records after the display went: $(records)"
valid_record "$rec" || fail "the record is torn: $(cat "$rec")"
cp "$rec" "$E2E_WORK/F.record"
new_display

step "a read-only database: Yes reports the failure and keeps the record"
chmod 444 "$db"
launch G
window manager G "Horalind" 30
window CONFIRM G "Confirm" 20
box_text text "$CONFIRM"
check_question "$text" "$E2E_WORK/F.record"
keys "$CONFIRM" Return
window report G "horalind"
box_text text "$report"
grep -qx "File access denied." <<<"$text" || fail "the report reads \"$text\""
keys "$report" Return
no_window G "horalind"
cmp -s "$rec" "$E2E_WORK/F.record" || fail "the record changed: $(cat "$rec")"
[ "$(bytes_of "$db")" = "$saved" ] || fail "the file changed: $(bytes_of "$db")"
press "$manager" "$AT_EXIT"
e2e_end G 0
[ "$(records)" = "$rec" ] || fail "\"Beenden\" took the record: $(records)"

step "SIGTERM while the question is open is no answer: the record stays"
launch T
window CONFIRM T "Confirm" 30
kill -TERM "$(app_pid T)"
e2e_end T 0
cmp -s "$rec" "$E2E_WORK/F.record" || fail "the record changed or went: $(records)"

step "writable again, the next start saves it"
chmod 644 "$db"
launch H
window manager H "Horalind" 30
window CONFIRM H "Confirm" 20
keys "$CONFIRM" Return
no_window H "Confirm"
want="$saved $(record_bytes "$E2E_WORK/F.record")"
[ "$(bytes_of "$db")" = "$want" ] || fail "the file holds $(bytes_of "$db"), not $want"
[ -z "$(ls -A "$state")" ] || fail "left in the state directory: $(ls -A "$state")"
press "$manager" "$AT_EXIT"
e2e_end H 0

echo "PASS: sessions cut off by SIGTERM, SIGKILL and the end of the X server"
