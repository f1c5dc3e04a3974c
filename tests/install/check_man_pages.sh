#!/usr/bin/env bash
# Both manual pages format without a warning from man (the check lintian
# makes), carry a whatis line, and the page of horalind-report has an entry
# for every command, option and exit status its --help names, and no other.
# Every example of that page is run on the files it names, as MAKE_EXAMPLES
# writes them, and must print what the page shows.
set -u
usage="usage: check_man_pages.sh MAN_DIR HORALIND_REPORT MAKE_EXAMPLES"
man_dir=${1:?$usage}
report=${2:?$usage}
make_examples=${3:?$usage}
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
# Entry heads of one section: a tag at the indent of seven blanks after an
# empty line (or the heading), with its text on the next line at fourteen,
# or after it on the same line when the tag is short. A paragraph's line that
# merely starts with a short word is no entry: it follows a line of text.
entries() {
  awk -v s="$1" '
    function short(line,   head) {
      head = substr(line, 8, 7)
      if (head ~ /^[^ ]+ +$/ && substr(line, 15, 1) != " ") { sub(/ +$/, "", head); print head }
    }
    /^[^ ]/ { if (prev != "") short(prev); on = ($0 == s); prev = ""; after_gap = 1; next }
    !on { next }
    {
      if (prev != "") {
        if (/^              [^ ]/) { sub(/^ +/, "", prev); print prev } else short(prev)
      }
      prev = after_gap && /^       [^ ]/ ? $0 : ""
      after_gap = ($0 == "")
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

help_codes=$(block "Exit-Status:" | sed -n 's/^  \([0-9][0-9]*\)  .*/\1/p' | sort)
man_codes=$(entries EXIT-STATUS | awk '{print $1}' | sort)
[ -n "$help_codes" ] || fail "no exit status found in --help"
[ "$help_codes" = "$man_codes" ] ||
  fail "exit statuses of --help and of the page differ:$(diff <(echo "$help_codes") <(echo "$man_codes") | grep '^[<>]')"

# The examples: each block between .EX and .EE of BEISPIELE, with groff's
# escapes undone, is a transcript of shell commands ("$ " lines) and what
# they print, messages included. The CSV's byte order mark and CRs are left
# out of the page, and so out of the comparison.
src=$man_dir/horalind-report.1
examples=$(awk '/^\.SH/ {on = ($0 ~ /^\.SH BEISPIELE/); next} on' "$src")
[[ $examples != *'\'[^-e\&]* ]] || fail "an escape in the examples that the check does not undo: $(grep -o '\\[^-e&].' <<<"$examples" | head -1)"
examples=$(sed 's/\\-/-/g; s/\\e/\\/g; s/\\&//g' <<<"$examples")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_examples" "$work" || fail "$make_examples could not write the example files"
mkdir "$work/bin" && ln -s "$(realpath "$report")" "$work/bin/horalind-report"
blocks=0 commands=0
while IFS= read -r -d '' want; do
  blocks=$((blocks + 1))
  script='s=0'$'\n'
  while IFS= read -r line; do
    [[ $line == '$ '* ]] || continue
    cmd=${line#'$ '}
    [[ $cmd != *"'"* ]] || fail "example with a single quote: $cmd"
    script+="printf '%s\\n' '\$ $cmd'; (exit \$s); { $cmd; } 2>&1; s=\$?"$'\n'
    commands=$((commands + 1))
  done <<<"$want"
  [[ $want == '$ '* ]] || fail "example block $blocks does not start with a command: ${want%%$'\n'*}"
  got=$(cd "$work" && PATH="$work/bin:$PATH" LC_ALL=C.UTF-8 bash -c "$script" | sed $'s/^\xEF\xBB\xBF//; s/\r$//')
  [ "$got" = "$want" ] || fail "example block $blocks prints otherwise than the page shows:$(diff <(echo "$want") <(echo "$got") | grep '^[<>]')"
done < <(awk '/^\.EX$/ {on = 1; b = ""; next} /^\.EE$/ {on = 0; printf "%s%c", b, 0; next} on {b = b (b == "" ? "" : "\n") $0}' <<<"$examples")
[ "$blocks" -gt 0 ] || fail "no examples in the page"

# Each special file operand --help names ("DATEI - liest die
# Standardeingabe.") is used in an example, so it runs as the page says.
for operand in $(sed -n 's/^DATEI \([^ ]*\) .*/\1/p' <<<"$help"); do
  grep -q "^\\$ .*horalind-report .* $operand\\( \\|$\\)" <<<"$examples" ||
    fail "no example of the page reads the file operand $operand that --help names"
done

echo "PASS: both pages; $(wc -w <<<"$help_commands") commands, $(wc -l <<<"$help_options") options, exit statuses $(echo $help_codes); $commands example commands in $blocks blocks"
