# Sourced by the tests that run the program natively under a compositor and
# hold its windows against the clock window's time fields. The test defines
#   windows       the program's windows in stacking order, lowest first, one
#                 a line: id, x, y, width, height, focused (1 or 0), title
#   when_covered  (optional) keeps what shows the failure, given its name

# The clock window's time fields ClockEdit, StartEdit and WorkingEdit, as
# "x y width height" of the client area.
CLOCK_FIELDS=("64 16 41 17" "186 15 39 17" "328 15 41 17")
FIELD_NAMES=("Uhr" "Startzeit" "Arbeitszeit")

# The line of the first window whose title matches the pattern.
window_named() {
  local line
  while read -r line; do
    [[ $(cut -d' ' -f7- <<<"$line") =~ $1 ]] && { echo "$line"; return 0; }
  done <<<"$(windows)"
  return 1
}

focused_title() { windows | while read -r line; do [ "$(cut -d' ' -f6 <<<"$line")" = 1 ] && cut -d' ' -f7- <<<"$line"; done; }

# Waits until the window with the keyboard has a title that matches.
until_focused() {
  local pattern=$1 title
  wait_until 20 eval 'title=$(focused_title); [[ $title =~ $pattern ]]' ||
    fail "no window \"$pattern\" with the keyboard; the windows are:
$(windows)"
}

# The first window above the clock window in stacking order that overlaps
# one of its time fields, said in words; nothing when there is none.
covering() {
  local all clock above=0 line i fx fy fw fh cid cx cy id x y w h
  all=$(windows)
  clock=$(window_named '^Horalind -') || { echo "no clock window at all"; return; }
  read -r cid cx cy _ <<<"$clock"
  while read -r line; do
    read -r id x y w h _ <<<"$line"
    if [ "$id" = "$cid" ]; then above=1; continue; fi
    ((above)) || continue
    for i in 0 1 2; do
      read -r fx fy fw fh <<<"${CLOCK_FIELDS[$i]}"
      fx=$((cx + fx)) fy=$((cy + fy))
      if ((x < fx + fw && fx < x + w && y < fy + fh && fy < y + h)); then
        echo "the window \"$(cut -d' ' -f7- <<<"$line")\" at $x,$y ${w}x$h covers the clock's field \"${FIELD_NAMES[$i]}:\" at $fx,$fy ${fw}x$fh"
        return
      fi
    done
  done <<<"$all"
}

# The program places its windows once the compositor has shown them, so the
# test waits a little for the places to settle before it holds them against it.
fields_uncovered() {
  local what=$1 found=""
  if ! wait_until 10 eval 'found=$(covering); [ -z "$found" ]'; then
    if declare -F when_covered >/dev/null; then when_covered "$what"; fi
    fail "with $what $found; the windows are:
$(windows)"
  fi
  echo "  no window above the clock window covers its fields"
}
