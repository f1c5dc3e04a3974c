#!/usr/bin/env bash
# A person's road through the real program under Xvfb and openbox, with real
# pointer and key events at the windows' designed coordinates: create and
# open a database, start a session, stop and save it, look at the record,
# help and about, and a second program on the same file that cannot save
# while the first one's record browser holds the file.
#
# usage: road.sh PATH_TO_HORALIND SCREENSHOT_FOLDER
source "$(dirname "$0")/preamble.sh" "$@"
e2e_begin road openbox "$SHOTS"
e2e_need xclip od

# openbox draws its title-bar buttons whatever a window asks for; a form
# iconified there must stay reachable through the task bar and switcher.
in_taskbar() {
  local state
  # What openbox makes of the window, for the log.
  echo "  $2: $(xprop -id "$1" _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS | tr '\n' ' ')"
  state=$(xprop -id "$1" _NET_WM_STATE)
  grep -q -e SKIP_TASKBAR -e SKIP_PAGER <<<"$state" && fail "$2 asks to be left out: $state"
  return 0
}

db="$HOME/ZEIT.TDB"
user=42

step "start the program"
e2e_app A
window manager A "Horalind" 30

step "the window manager's close request is ignored; the window stays in the task bar"
# openbox offers a close whatever the window asks for; Alt+F4 is its close.
keys "$manager" alt+F4
in_taskbar "$manager" "the manager window"

step "create the database ZEIT through the create-database dialog"
create_database A "$manager" ZEIT
[ -f "$db" ] || fail "no file $db"
[ "$(bytes_of "$db")" = "$SIGNATURE" ] || fail "the new file holds $(bytes_of "$db"), not the signature alone"

step "open the database through the open dialog"
open_database A "$manager" "$db"
find_window A "Horalind" >/dev/null || fail "the manager window went after the close request"
# Only the program's own forms are mapped: no popup outlives the dialog.
for w in $(mapped_windows A); do
  [ "$w" = "$manager" ] || fail "window $w \"$(window_title "$w")\" is mapped besides the manager window"
done

step "one click on \"Arbeit starten\" shows the user-number dialog; type $user, Enter"
before=$(minute_of_day)
press "$manager" "$AT_START"
window numberDialog A "Benutzernummer" 5
in_taskbar "$numberDialog" "the user-number dialog"
type_into "$numberDialog" "$user"
keys "$numberDialog" Return
no_window A "Benutzernummer"
window CLOCK A "Horalind - *"
after=$(minute_of_day)
find_window A "Horalind" >/dev/null && fail "the manager window is still shown during the session"
in_taskbar "$CLOCK" "the clock window"

step "the clock window shows the start time"
# Read as a person can: select the field's text and copy it.
press "$CLOCK" "$AT_START_TIME"
copy_text shownStart "$CLOCK" ctrl+a ctrl+c
[[ $shownStart =~ ^([0-9]{2}):([0-9]{2})\ h$ ]] || fail "the start time reads \"$shownStart\""
start=$((10#${BASH_REMATCH[1]} * 60 + 10#${BASH_REMATCH[2]}))
((start >= before && start <= after)) || fail "start time $shownStart, the session started between minutes $before and $after"

step "the clock window's \"Manager\" shows the manager window"
press "$CLOCK" "$AT_MANAGER"
window manager A "Horalind"

step "\"Arbeit stoppen\", Yes"
ask_stop A "$manager"
keys "$CONFIRM" Return
no_window A "Confirm"
no_window A "Horalind - *"

step "the file holds exactly one record with the user number and today's date"
read -r -a got <<<"$(bytes_of "$db")"
[ "${#got[@]}" -eq 14 ] || fail "the file has ${#got[@]} bytes, not 14: ${got[*]}"
[ "${got[*]:0:6}" = "$SIGNATURE" ] || fail "the signature is gone: ${got[*]:0:6}"
[ "${got[6]}" -eq "$user" ] || fail "user number ${got[6]}, not $user"
today="$((10#$(date +%d))) $((10#$(date +%m))) $((10#$(date +%y)))"
[ "${got[*]:11:3}" = "$today" ] || fail "date ${got[*]:11:3}, not $today"
[ "$(printf '%02d:%02d h' "${got[7]}" "${got[8]}")" = "$shownStart" ] ||
  fail "the record starts at ${got[7]}:${got[8]}, the clock window showed $shownStart"

step "Space after the stop changes nothing: no button has the focus"
keys "$manager" space
# Keys and clicks are handled in order: once the browser is up, the Space
# has been handled too. Had it pressed "Beenden", there is no browser.
step "\"Datensätze zeigen\" opens the record browser on the file"
press "$manager" "$AT_RECORDS"
window browser A "Horalind - *"
find_window A "Benutzernummer" >/dev/null && fail "the Space started a session"
in_taskbar "$browser" "the record browser"
# It opens with the focus in the record number, its text selected.
copy_text number "$browser" ctrl+c
[ "$number" = 0 ] || fail "the focus is not in the record number 0 but copies \"$number\""
press "$browser" "$AT_RECORD_USER"
copy_text shownUser "$browser" ctrl+a ctrl+c
[ "$shownUser" = "0$user" ] || fail "the browser shows user \"$shownUser\""
press "$browser" "$AT_RECORD_DATE"
copy_text shownDate "$browser" ctrl+a ctrl+c
[ "$shownDate" = "$(date +%d.%m.%y)" ] || fail "the browser shows the date \"$shownDate\""

step "a second program on the same file"
e2e_app B
# Its manager window lies exactly over the first one's.
window managerB B "Horalind" 30
open_database B "$managerB" "$db"
# Typed over the selected "0": minus one is the user number 255.
start_session B "$managerB" -1
press "$CLOCK" "$AT_MANAGER"
window managerB B "Horalind"

step "the second program's save fails with \"I/O error 32.\" while the browser holds the file"
ask_stop B "$managerB"
keys "$CONFIRM" Return
window report B "horalind"
box_text text "$report"
grep -qx "I/O error 32." <<<"$text" || fail "the box reads \"$text\""
keys "$report" Return
no_window B "horalind"
[ "$(bytes_of "$db")" = "${got[*]}" ] || fail "the file changed: $(bytes_of "$db")"
find_window B "Horalind - *" >/dev/null || fail "the failed save ended the session"

step "\"Schliessen\" closes the browser and releases the file"
press "$browser" "$AT_BROWSER_CLOSE"
no_window A "Horalind - *"

step "the second program's next save succeeds"
ask_stop B "$managerB"
keys "$CONFIRM" Return
no_window B "Confirm"
no_window B "Horalind - *"
find_window B "horalind" >/dev/null && fail "the save reported an error"
read -r -a now <<<"$(bytes_of "$db")"
[ "${#now[@]}" -eq 22 ] || fail "the file has ${#now[@]} bytes, not 22"
[ "${now[*]:0:14}" = "${got[*]}" ] || fail "the first record changed"
[ "${now[14]}" -eq 255 ] || fail "the new record carries user ${now[14]}, not 255"

step "\"Hilfe\" opens the help window, its \"Schliessen\" closes it"
press "$manager" "$AT_HELP"
window help A "Horalind - Hilfe"
in_taskbar "$help" "the help window"
press "$help" "$AT_HELP_CLOSE"
no_window A "Horalind - Hilfe"

step "\"&About\" opens the about box, its OK closes it"
press "$manager" "$AT_ABOUT"
window about A "Horalind - About"
in_taskbar "$about" "the about box"
press "$about" "$AT_ABOUT_OK"
no_window A "Horalind - About"

step "\"Beenden\" ends both programs with status 0"
press "$managerB" "$AT_EXIT"
e2e_end B 0
press "$manager" "$AT_EXIT"
e2e_end A 0

echo "PASS: the road through the program"
