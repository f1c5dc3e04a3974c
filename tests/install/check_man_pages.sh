#!/usr/bin/env bash
# Both manual pages format without a warning from man (the check lintian
# makes), carry a whatis line, and the page of horalind-report has an entry
# for every command, option and exit status its --help names, and no other.
set -u
usage="usage: check_man_pages.sh MAN_DIR HORALIND_REPORT"
man_dir=${1:?$usage}
report=${2:?$usage}
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in man lexgrog; do command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"; done

for page in horalind horalind-report; do
  src=$man_dir/$page.1
  [ -f "$src" ] || fail "no $src"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$src" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about $page.1: $warnings"
  lexgrog "$src" | grep -q "\"$page - " || fail "$page.1 has no whatis line: $(lexgrog "$src")"
done

# The page as a reader sees it, wide enough that no entry wraps.
text=$(LC_ALL=C.UTF-8 MANWIDTH=250 man -P cat -l "$man_dir/horalind-report.1" 2>/dev/null)
# Entry heads of one section: a tag at the indent of seven blanks, with its
# text on the next line at fourteen, or after it on the same line when the
# tag is short.
entries() {
  awk -v s="$1" '
    function short(line,   head) {
      head = substr(line, 8, 7)
      if (head ~ /^[^ ]+ +$/ && substr(line, 15, 1) != " ") { sub(/ +$/, "", head); print head }
    }
    /^[^ ]/ { if (prev != "") short(prev); on = ($0 == s); prev = ""; next }
    !on { next }
    {
      if (prev != "") {
        if (/^              [^ ]/) { sub(/^ +/, "", prev); print prev } else short(prev)
      }
      prev = /^       [^ ]/ ? $0 : ""
    }
    END { if (prev != "") short(prev) }' <<<"$text"
}
help=$("$report" --help) || fail "$report --help failed"
# Lines of one block of --help ("Befehle:", "Optionen:") up to the empty line.
block() { awk -v s="$1" '$0 == s {on = 1; next} on && /^$/ {exit} on' <<<"$help"; }

help_commands=$(block "Befehle:" | sed -n 's/^  \([a-z][a-z]*\) .*/\1/p' | sort)
man_commands=$(entries BEFEHLE | awk '{print $1}' | sort)
[ -n "$help_commands" ] || fail "no commands found in --help"
[ "$help_commands" = "$man_commands" ] ||
  fail "commands of --help and of the page differ:$(diff <(echo "$help_commands") <(echo "$man_commands") | grep '^[<>]')"

# An option with its value word as --help writes it: "--user N", "-h, --help".
help_options=$(block "Optionen:" | sed -n 's/^  \(-[^ ,]*\( [^ -][^ ]*\)\{0,1\}\(, -[^ ]*\)\{0,1\}\) .*/\1/p' | sort)
man_options=$(entries OPTIONEN | sort)
[ -n "$help_options" ] || fail "no options found in --help"
[ "$help_options" = "$man_options" ] ||
  fail "options of --help and of the page differ:$(diff <(echo "$help_options") <(echo "$man_options") | grep '^[<>]')"

help_codes=$(awk '/^Exit-Status:/ {on = 1} on && /^$/ {exit} on' <<<"$help" | grep -o '\b[0-9]\+ \(ohne\|wenn\|bei\)' |
  awk '{print $1}' | sort)
man_codes=$(entries EXIT-STATUS | awk '{print $1}' | sort)
[ -n "$help_codes" ] || fail "no exit status found in --help"
[ "$help_codes" = "$man_codes" ] ||
  fail "exit statuses of --help and of the page differ:$(diff <(echo "$help_codes") <(echo "$man_codes") | grep '^[<>]')"

echo "PASS: both pages; $(wc -w <<<"$help_commands") commands, $(wc -l <<<"$help_options") options, exit statuses $(echo $help_codes)"
