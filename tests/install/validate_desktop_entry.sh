#!/usr/bin/env bash
# desktop-file-validate must pass the launcher entry without a word.
set -u
entry=${1:?usage: validate_desktop_entry.sh FILE.desktop}
command -v desktop-file-validate >/dev/null 2>&1 || { echo "FAIL: desktop-file-validate is not installed" >&2; exit 1; }
out=$(desktop-file-validate "$entry" 2>&1)
rc=$?
[ -n "$out" ] && echo "$out"
[ "$rc" -eq 0 ] || { echo "FAIL: desktop-file-validate rejects $entry" >&2; exit 1; }
[ -z "$out" ] || { echo "FAIL: desktop-file-validate has remarks on $entry" >&2; exit 1; }
# The program takes no arguments: no field code such as %f or %u.
grep -q '^Exec=horalind$' "$entry" || { echo "FAIL: Exec is not the bare program" >&2; exit 1; }
echo "PASS: $entry"
