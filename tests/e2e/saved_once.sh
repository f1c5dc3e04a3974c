#!/usr/bin/env bash
# A session is saved once, and none is dropped unasked: the real program
# under Xvfb and openbox with its state folder on a small tmpfs the test
# mounts read-only, full, and turned read-only during a session; a record
# whose folder is read-only, or not writable for the user, at the next
# start; a database moved away after a kill and put back; a clock that
# jumps by an hour at the same minute value (libfaketime reading its time
# from a file); a shutdown by the session manager xsm.
#
# usage: saved_once.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
e2e_begin saved_once openbox "$SHOTS"
e2e_need xclip od setpriv mount umount
[ "$(id -u)" -eq 0 ] || { echo "SKIP: mounting the state folder needs root"; exit 0; }

fake_lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n1)
[ -n "$fake_lib" ] || fail "libfaketime is not installed"

# The programs run as nobody, so that a read-only folder refuses them as it
# does a user; the program is a copy, reachable from a closed build tree.
mkdir -p "$E2E_WORK/bin" "$E2E_WORK/run-user" "$HOME/.local/state"
cp "$E2E_PROGRAM" "$E2E_WORK/bin/horalind"
E2E_PROGRAM="$E2E_WORK/bin/horalind"
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
chmod 755 "$E2E_WORK" "$E2E_WORK/bin"
chown -R 65534:65534 "$HOME" "$E2E_WORK/run-user"
chmod 700 "$E2E_WORK/run-user"
export XDG_RUNTIME_DIR="$E2E_WORK/run-user"

states="$HOME/.local/state"
state="$states/horalind"
db="$HOME/ZEIT.TDB"
unmount_state() {
  local m
  for m in "$state" "$states"; do
    while mountpoint -q "$m"; do umount -l "$m" || break; done
  done
}
trap 'unmount_state; e2e_cleanup' EXIT

# launch ID [ENV...]: the program, as the harness starts it.
launch() {
  local id=$1
  shift
  ( cd "$HOME" && exec "${as_user[@]}" env "$@" "$E2E_PROGRAM" ) >"$E2E_WORK/app-$id.log" 2>&1 &
  local pid=$!
  E2E_APPS+=("$pid")
  printf -v "PID_$id" '%s' "$pid"
}
records() { ls "$state"/running-*.session 2>/dev/null; }
field() { sed -n "s/^$2 //p" "$1"; }
gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }
mount_state() { mount -t tmpfs -o "size=64k,mode=700,uid=65534,gid=65534${1:+,$1}" horalind-state "$states"; }

# A session of user USER in program ID on the database; an error box that
# comes at its start is left in REPORT.
session_in() {
  local id=$1 user=$2
  shift 2
  launch "$id" "$@"
  window manager "$id" "Horalind" 30
  open_database "$id" "$manager" "$db"
  press "$manager" "$AT_START"
  window USERDIALOG "$id" "Benutzernummer" 5
  type_into "$USERDIALOG" "$user"
  keys "$USERDIALOG" Return
  no_window "$id" "Benutzernummer"
}

# Stops the session of program ID with Yes.
stop_yes() {
  local id=$1
  press "$CLOCK" "$AT_MANAGER"
  window manager "$id" "Horalind"
  ask_stop "$id" "$manager"
  keys "$CONFIRM" Return
  no_window "$id" "Confirm"
}

# The one box about the state folder at the session's start; REASON its third line.
expect_start_box() {
  local id=$1 reason=$2
  window report "$id" "Error" 10
  box_text text "$report"
  want="Die laufende Sitzung kann nicht aufgezeichnet werden:
$state
$reason
Die Sitzung läuft weiter; endet das Programm unerwartet, gehen ihre Zeitwerte verloren."
  [[ "$text" == *"$want"* ]] || fail "the box reads
$text"
  keys "$report" Return
  wait_until 10 gone "$report" || fail "the box stayed"
  window CLOCK "$id" "Horalind - *"
}

printf 'TIME00' >"$db"
chown 65534:65534 "$db"
empty=$(bytes_of "$db")

# ------------------------------------------------ state folder unwritable
for how in read-only full; do
  step "a $how state folder is told once at the session's start; the stop saves once"
  if [ "$how" = read-only ]; then
    mount_state ro
    reason="Das Dateisystem ist schreibgeschützt."
  else
    mount_state
    mkdir "$state" && chown 65534:65534 "$state"
    dd if=/dev/zero of="$states/fill" bs=4k status=none 2>/dev/null
    reason="Kein Platz auf dem Datenträger."
  fi
  size=$(stat -c %s "$db")
  session_in A 5
  expect_start_box A "$reason"
  # Ticks that fail again say nothing more.
  sleep 6
  find_window A "Error" >/dev/null && fail "told twice"
  stop_yes A
  [ "$(stat -c %s "$db")" -eq $((size + 8)) ] || fail "the database holds $(stat -c %s "$db") bytes, not $((size + 8))"
  press "$manager" "$AT_EXIT"
  e2e_end A 0
  umount "$states"
done

# --------------------------------------- turned read-only during a session
step "the state folder turned read-only during a session: the stop does not save, says why, the session goes on"
mount_state
size=$(stat -c %s "$db")
session_in B 6
window CLOCK B "Horalind - *"
wait_until 10 eval '[ -n "$(records)" ]' || fail "no record while the session runs"
# A read-only mount laid over it: the program's open lock file would keep
# the tmpfs itself from being remounted read-only.
mount --bind "$states" "$states"
mount -o remount,bind,ro "$states"
press "$CLOCK" "$AT_MANAGER"
window manager B "Horalind"
ask_stop B "$manager"
keys "$CONFIRM" Return
window report B "Error" 10
box_text text "$report"
[[ "$text" == *"Die Zeitwerte wurden nicht gespeichert."*"$state"*"Das Dateisystem ist schreibgeschützt."*"Die Sitzung läuft weiter."* ]] ||
  fail "the box reads
$text"
keys "$report" Return
wait_until 10 gone "$report" || fail "the box stayed"
[ "$(stat -c %s "$db")" -eq "$size" ] || fail "saved although the record could not note it"
find_window B "Horalind - *" >/dev/null || fail "the session did not go on"

step "writable again, the next stop saves once and the record goes"
umount "$states"
ask_stop B "$manager"
keys "$CONFIRM" Return
no_window B "Confirm"
[ "$(stat -c %s "$db")" -eq $((size + 8)) ] || fail "the database holds $(stat -c %s "$db") bytes, not $((size + 8))"
[ -z "$(records)" ] || fail "the record stayed: $(records)"
press "$manager" "$AT_EXIT"
e2e_end B 0
umount "$states"
mkdir -p "$state" && chown 65534:65534 "$state" && chmod 700 "$state"

# ------------------------------------- read-only at the next start
step "killed in a session; its folder read-only at the next start: Yes does not save and says why"
session_in R 4
window CLOCK R "Horalind - *"
wait_until 10 eval '[ -n "$(records)" ]' || fail "no record while the session runs"
rec=$(records)
kill -KILL "$(app_pid R)"
e2e_end R 137
size=$(stat -c %s "$db")
mount --bind "$state" "$state"
mount -o remount,bind,ro "$state"
launch S
window manager S "Horalind" 30
window CONFIRM S "Confirm" 20
keys "$CONFIRM" Return
window report S "Error" 10
box_text text "$report"
[[ "$text" == *"Die Zeitwerte wurden nicht gespeichert."*"$state"*"Das Dateisystem ist schreibgeschützt."*"Sie wird beim nächsten Start wieder angeboten."* ]] ||
  fail "the box reads
$text"
keys "$report" Return
wait_until 10 gone "$report" || fail "the box stayed"
[ "$(stat -c %s "$db")" -eq "$size" ] || fail "saved although the record could not note it"
press "$manager" "$AT_EXIT"
e2e_end S 0
umount "$state"
[ "$(records)" = "$rec" ] || fail "the record did not stay: $(records)"

step "a folder the user may not write at the next start: Yes saves once, and the record is never offered again"
chmod 500 "$state"
launch U
window manager U "Horalind" 30
window CONFIRM U "Confirm" 20
keys "$CONFIRM" Return
no_window U "Confirm"
find_window U "Error" >/dev/null && fail "an error was shown"
[ "$(stat -c %s "$db")" -eq $((size + 8)) ] || fail "the database holds $(stat -c %s "$db") bytes, not $((size + 8))"
[ "$(records)" = "$rec" ] || fail "the record went from a folder that cannot be written: $(records)"
grep -q ' done$' "$rec" || fail "the record is not marked saved: $(cat "$rec")"
press "$manager" "$AT_EXIT"
e2e_end U 0
for id in V W; do
  [ "$id" = W ] && chmod 700 "$state"
  launch "$id"
  window manager "$id" "Horalind" 30
  sleep 1
  find_window "$id" "Confirm" >/dev/null && fail "the saved session was offered again"
  press "$manager" "$AT_EXIT"
  e2e_end "$id" 0
done
[ "$(stat -c %s "$db")" -eq $((size + 8)) ] || fail "the database changed: $(stat -c %s "$db") bytes"
[ -z "$(ls -A "$state")" ] || fail "left in the state folder once writable: $(ls -A "$state")"

# ------------------------------------------------ a database moved away
step "killed in a session; at the next start its database is not there: told where, and kept"
session_in C 7
window CLOCK C "Horalind - *"
wait_until 10 eval '[ -n "$(records)" ]' || fail "no record while the session runs"
rec=$(records)
kill -KILL "$(app_pid C)"
e2e_end C 137
mv "$db" "$db.weg"
launch D
window manager D "Horalind" 30
window report D "Error" 20
box_text text "$report"
want="Die Datenbank einer nicht beendeten Sitzung ist nicht da.
Erwartet wurde sie hier:
$db"
[[ "$text" == *"$want"* ]] || fail "the box reads
$text"
keys "$report" Return
wait_until 10 gone "$report" || fail "the box stayed"
sleep 0.5
find_window D "Confirm" >/dev/null && fail "offered without its database"
press "$manager" "$AT_EXIT"
e2e_end D 0
[ "$(records)" = "$rec" ] || fail "the record did not stay: $(records)"

step "the database back, the next start offers the session; Yes saves it once"
mv "$db.weg" "$db"
size=$(stat -c %s "$db")
launch E
window manager E "Horalind" 30
window CONFIRM E "Confirm" 20
box_text text "$CONFIRM"
[[ "$text" == *"Benutzernummer: 7"* ]] || fail "the offer reads
$text"
keys "$CONFIRM" Return
no_window E "Confirm"
[ "$(stat -c %s "$db")" -eq $((size + 8)) ] || fail "the database holds $(stat -c %s "$db") bytes, not $((size + 8))"
[ -z "$(ls -A "$state")" ] || fail "left in the state folder: $(ls -A "$state")"
press "$manager" "$AT_EXIT"
e2e_end E 0

# ------------------------------------------------ the clock jumps
step "the clock jumps an hour at the same minute value: the record follows"
clockfile="$E2E_WORK/faketime"
echo "@2025-06-30 10:21:00" >"$clockfile"
chmod 644 "$clockfile"
session_in F 8 LD_PRELOAD="$fake_lib" FAKETIME_TIMESTAMP_FILE="$clockfile" FAKETIME_NO_CACHE=1 TZ=UTC
window CLOCK F "Horalind - *"
sample_is() { local f; f=$(records) && [ "$(field "$f" sample)" = "$1" ]; }
wait_until 15 sample_is "2025-06-30 10:21" || fail "the record's sample: $(cat "$(records)" 2>&1)"
echo "@2025-06-30 11:21:00" >"$clockfile"
wait_until 15 sample_is "2025-06-30 11:21" || fail "the record did not follow the clock: $(cat "$(records)" 2>&1)"
kill -KILL "$(app_pid F)"
e2e_end F 137
rm -f "/dev/shm/faketime_shm_$(app_pid F)" "/dev/shm/sem.faketime_sem_$(app_pid F)"
size=$(stat -c %s "$db")
launch G
window manager G "Horalind" 30
window CONFIRM G "Confirm" 20
box_text text "$CONFIRM"
[[ "$text" == *"Zuletzt gezählt: 30.06.25 11:21 h"* ]] || fail "the offer reads
$text"
keys "$CONFIRM" Return
no_window G "Confirm"
# User 8, stopped at 11:21 on 30.06.25.
[ "$(bytes_of "$db" | awk '{print $(NF-7), $(NF-4), $(NF-3), $(NF-2), $(NF-1), $NF}')" = "8 11 21 30 6 25" ] ||
  fail "the saved record: $(bytes_of "$db")"
press "$manager" "$AT_EXIT"
e2e_end G 0

# ------------------------------------------------ a session manager's shutdown
step "under xsm, a shutdown during a session ends the program at once and leaves its record"
if command -v xsm >/dev/null && command -v iceauth >/dev/null; then
  # The session manager starts the program, both as the user.
  echo "$E2E_PROGRAM" >"$HOME/.xsmstartup"
  chown 65534:65534 "$HOME/.xsmstartup"
  ( cd "$HOME" && exec "${as_user[@]}" env HOME="$HOME" xsm -session horalind-test ) >"$E2E_WORK/xsm.log" 2>&1 &
  xsm_pid=$!
  E2E_APPS+=("$xsm_pid")
  wait_until 20 eval 'xdotool search --name "^xsm: " >/dev/null 2>&1' || fail "xsm did not come up: $(cat "$E2E_WORK/xsm.log")"
  wait_until 20 eval '[ -n "$(pgrep -u 65534 -f "^$E2E_PROGRAM\$")" ]' || fail "xsm did not start the program"
  PID_H=$(pgrep -u 65534 -f "^$E2E_PROGRAM\$")
  window manager H "Horalind" 30
  open_database H "$manager" "$db"
  start_session H "$manager" 9
  wait_until 10 eval '[ -n "$(records)" ]' || fail "no record while the session runs"
  rec=$(records)
  cp "$rec" "$E2E_WORK/H.record"
  xsm_window=$(xdotool search --name "^xsm: " | head -n1)
  # "Shutdown", then "Immediately" in the menu that opens below it: the
  # manager's "die" to every client.
  xdotool mousemove --window "$xsm_window" 139 37 sleep 0.2 mousedown 1 sleep 0.4 \
    mousemove --window "$xsm_window" 140 73 sleep 0.4 mouseup 1
  started=$SECONDS
  wait_until 10 eval '! kill -0 '"$PID_H"' 2>/dev/null' || fail "the program did not end on the shutdown"
  echo "  the program ended $((SECONDS - started)) s after the shutdown"
  [ "$(records)" = "$rec" ] || fail "the record did not stay: $(records)"
  cmp -s "$rec" "$E2E_WORK/H.record" || fail "the record changed"
  wait_until 10 eval '! kill -0 '"$xsm_pid"' 2>/dev/null' || kill "$xsm_pid"

  step "the next start offers the session the shutdown cut off; Yes saves it once"
  size=$(stat -c %s "$db")
  launch I
  window manager I "Horalind" 30
  window CONFIRM I "Confirm" 20
  keys "$CONFIRM" Return
  no_window I "Confirm"
  [ "$(stat -c %s "$db")" -eq $((size + 8)) ] || fail "the database holds $(stat -c %s "$db") bytes, not $((size + 8))"
  [ -z "$(records)" ] || fail "the record stayed: $(records)"
  press "$manager" "$AT_EXIT"
  e2e_end I 0
else
  echo "  SKIP: xsm or iceauth is not installed"
fi

echo "PASS: saved once with an unwritable state folder, a database moved and back, a clock jump, a session manager's shutdown"
