#!/usr/bin/env bash
# horalind-report.exe under wine against the Linux build, side by side: the
# same commands on the same file in turn, PAIRS pairs a line, outputs compared
# byte for byte first. Medians of the wall times (process start included) and
# the median of the pairs' ratios; then the same with each program's start
# taken off (the median time of its --version, measured first): what is left
# is the reading, the counting and the writing.
#   report-under-wine.sh LINUX-PROGRAM WINDOWS-PROGRAM [PAIRS] [RECORDS]
# WINEPREFIX should name a prefix that is already set up (wineboot --init).
set -euo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
pairs=${3:-11}
records=${4:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - "$records" <<'PY'
import random, sys
n = int(sys.argv[1])
random.seed(29)
out = bytearray(b"TIME00")
day, month, year = 1, 1, 90
for i in range(n):
    if i % 40 == 0:
        day += 1
        if day > 28: day, month = 1, month + 1
        if month > 12: month, year = 1, (year + 1) % 100
    u = i % 8
    bh = random.randrange(6, 20); bm = random.randrange(60)
    eh = (bh + random.randrange(0, 6)) % 24; em = random.randrange(60)
    out += bytes((u, bh, bm, eh, em, day, month, year))
open("big.TDB", "wb").write(out)
PY
wineserver --persistent=60 2>/dev/null || true
wine "$windows" --version >/dev/null  # the wine server up, the DLLs in the page cache

ms() {  # the wall time of a command in milliseconds
  local t0 t1
  t0=$(date +%s%N)
  "$@"
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}
median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.2f", m}'; }

echo "| command | output | Linux ms | wine ms | ratio | ratio after the start |"
echo "|---|---|---|---|---|---|"
lstart=0 wstart=0
run_case() {  # output, then the arguments
  local output=$1; shift
  "$linux" "$@" >l.out 2>l.err || true
  wine "$windows" "$@" >w.out 2>w.err || true
  cmp -s l.out w.out && cmp -s l.err w.err || { echo "outputs differ: $*" >&2; exit 1; }
  local lt=() wt=() rt=()
  for ((i = 0; i < pairs; i++)); do
    if [ "$output" = file ]; then
      l=$(ms sh -c '"$0" "$@" >l.out' "$linux" "$@")
      w=$(ms sh -c 'wine "$0" "$@" >w.out' "$windows" "$@")
    else
      l=$(ms sh -c '"$0" "$@" >/dev/null' "$linux" "$@")
      w=$(ms sh -c 'wine "$0" "$@" >/dev/null' "$windows" "$@")
    fi
    lt+=("$l"); wt+=("$w"); rt+=("$(awk -v a="$w" -v b="$l" 'BEGIN {printf "%.4f", a / b}')")
  done
  local lm wm
  lm=$(printf '%s\n' "${lt[@]}" | awk '{print $1/1000}' | median)
  wm=$(printf '%s\n' "${wt[@]}" | awk '{print $1/1000}' | median)
  printf '| `%s` | %s | %s | %s | %s | %s |\n' "$*" "$output" "$lm" "$wm" \
    "$(printf '%s\n' "${rt[@]}" | median)" \
    "$(awk -v w="$wm" -v ws="$wstart" -v l="$lm" -v ls="$lstart" \
        'BEGIN {if (ls > 0 && l - ls > 0) printf "%.2f", (w - ws) / (l - ls); else print "-"}')"
  last_l=$lm last_w=$wm
}
run_case /dev/null --version
lstart=$last_l wstart=$last_w
for output in /dev/null file; do
  run_case $output list big.TDB
  run_case $output summary big.TDB
  run_case $output summary --per week big.TDB
  run_case $output csv big.TDB
  run_case $output csv --format json big.TDB
  run_case $output check big.TDB
done
