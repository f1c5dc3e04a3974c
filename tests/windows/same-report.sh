#!/usr/bin/env bash
# Runs the Linux build of horalind-report and the Windows one (under wine) on
# the same files with the same arguments: standard output, standard error and
# the exit status must be the same, byte for byte.
#   same-report.sh LINUX-PROGRAM WINDOWS-PROGRAM
set -uo pipefail
linux=$(realpath "$1")
windows=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Database files: records of several users and years, a torn tail, a file of
# another kind, an empty one, and one in a folder with umlauts.
python3 - <<'PY'
import os, random
random.seed(29)
def db(name, records, tail=b""):
    with open(name, "wb") as f:
        f.write(b"TIME00")
        for r in records:
            f.write(bytes(r))
        f.write(tail)
recs = []
for i in range(3000):
    u = random.choice([1, 2, 7, 200])
    bh, bm = random.randrange(24), random.randrange(60)
    eh, em = random.randrange(24), random.randrange(60)
    d, m, y = random.randrange(1, 29), random.randrange(1, 13), random.choice([99, 0, 24, 26])
    recs.append((u, bh, bm, eh, em, d, m, y))
recs.append((3, 25, 0, 8, 0, 1, 1, 26))     # clock out of range
recs.append((3, 8, 0, 9, 0, 31, 2, 26))     # no real date
db("zeit.TDB", recs)
db("torn.TDB", recs[:50], b"\x01\x02\x03")
db("leer.TDB", [])
open("empty.TDB", "wb").close()
with open("other.TDB", "wb") as f:
    f.write(b"PK\x03\x04 not a database at all")
os.makedirs("Büro Müller", exist_ok=True)
db(os.path.join("Büro Müller", "Zeit März.TDB"), recs[:200])
os.makedirs("ordner.TDB", exist_ok=True)
PY

cases=(
  "list zeit.TDB"
  "summary zeit.TDB"
  "summary --per week zeit.TDB"
  "summary --per month --user 7 zeit.TDB torn.TDB"
  "csv zeit.TDB"
  "csv --format json --from 01.03.2026 --to 2026-09-30 zeit.TDB"
  "list --century-pivot 30 --user 200 zeit.TDB"
  "check zeit.TDB torn.TDB leer.TDB"
  "check other.TDB empty.TDB"
  "list torn.TDB"
  "list Büro Müller/Zeit März.TDB"
  "summary fehlt.TDB"
  "list ordner.TDB"
  "list --user 300 zeit.TDB"
  "--version"
  "--help"
)
failed=0
n=0
for c in "${cases[@]}"; do
  # One argument per blank, except in the folder with umlauts.
  if [[ $c == *"Büro Müller"* ]]; then
    args=(list "Büro Müller/Zeit März.TDB")
  else
    read -r -a args <<<"$c"
  fi
  "$linux" "${args[@]}" >l.out 2>l.err
  ls=$?
  wine "$windows" "${args[@]}" >w.out 2>w.err
  ws=$?
  n=$((n + 1))
  if [ $ls != $ws ] || ! cmp -s l.out w.out || ! cmp -s l.err w.err; then
    echo "DIFFERENT: $c (status $ls / $ws)"
    diff l.out w.out | head -5
    diff l.err w.err | head -5
    failed=$((failed + 1))
  else
    echo "same: $c (status $ls, $(wc -c <l.out) bytes)"
  fi
done
# Standard input, through a pipe.
"$linux" list - <zeit.TDB >l.out 2>l.err; ls=$?
wine "$windows" list - <zeit.TDB >w.out 2>w.err; ws=$?
n=$((n + 1))
if [ $ls != $ws ] || ! cmp -s l.out w.out || ! cmp -s l.err w.err; then
  echo "DIFFERENT: list - (standard input)"; failed=$((failed + 1))
else
  echo "same: list - (standard input, $(wc -c <l.out) bytes)"
fi
# And through a pipe, read as a stream.
cat zeit.TDB | "$linux" summary - >l.out 2>l.err; ls=$?
cat zeit.TDB | wine "$windows" summary - >w.out 2>w.err; ws=$?
n=$((n + 1))
if [ $ls != $ws ] || ! cmp -s l.out w.out || ! cmp -s l.err w.err; then
  echo "DIFFERENT: summary - (a pipe)"; failed=$((failed + 1))
else
  echo "same: summary - (a pipe, $(wc -c <l.out) bytes)"
fi
# A console shows UTF-8 only when the text reaches it as UTF-16: on a
# terminal (wine's console on a pseudo-terminal), the umlauts of --help come
# out as they do on Linux. wine's console adds cursor codes and breaks lines
# at its width, so words are compared, not bytes.
n=$((n + 1))
script -qc "wine '$windows' --help" /dev/null >w.out 2>&1 </dev/null
words=("während" "Datensätze" "geöffnet" "„ungültig“" "außerhalb")
missing=0
for w in "${words[@]}"; do grep -aq "$w" w.out || missing=$((missing + 1)); done
if [ $missing != 0 ] || grep -aq $'\xe2\x94\x9c' w.out; then
  echo "DIFFERENT: --help on a console ($missing words of ${#words[@]} missing)"; failed=$((failed + 1))
else
  echo "same: --help on a console (${#words[@]} words with umlauts)"
fi
echo "$((n - failed)) of $n cases the same"
[ $failed = 0 ]
