#!/usr/bin/env bash
# Builds the Debian package twice with scripts/package.sh, from two copies of
# the sources in folders of different names, at different times, with the
# files' own times moved and under different umasks, and requires the two
# packages to be the same byte for byte.
set -u
src=${1:?usage: check_reproducible.sh SOURCE_DIR}
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The sources as a clean clone has them.
copy() {
  mkdir -p "$2"
  if git -C "$1" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$1" && git ls-files -z | xargs -0 cp -a --parents -t "$2") || fail "cannot copy the sources"
  else
    tar -C "$1" --exclude='./build*' -cf - . | tar -C "$2" -xf - || fail "cannot copy the sources"
  fi
}
copy "$src" "$work/first"
copy "$src" "$work/second-folder"
find "$work/second-folder" -exec touch -h -d '2031-07-15 03:04:05' {} +

build() {  # folder umask
  (cd "$1" && umask "$2" && JOBS=${JOBS:-4} scripts/package.sh "$1/out") >"$1.log" 2>&1 ||
    fail "package.sh in $1 failed: $(tail -20 "$1.log")"
  ls "$1"/out/horalind_*.deb
}
first=$(build "$work/first" 022) || exit 1
sleep 2
second=$(build "$work/second-folder" 077) || exit 1
echo "$(basename "$first"): $(sha256sum <"$first" | cut -c1-16) and $(sha256sum <"$second" | cut -c1-16)"
if ! cmp -s "$first" "$second"; then
  # Which member, which file.
  for deb in "$first" "$second"; do
    mkdir -p "$deb.x" && (cd "$deb.x" && ar x "$deb" && mkdir data control &&
      tar -xf data.tar.* -C data && tar -xf control.tar.* -C control)
  done
  members=$(cd "$first.x" && for m in *.tar.* debian-binary; do cmp -s "$m" "$second.x/$m" || echo "$m"; done)
  files=$(diff -rq "$first.x/data" "$second.x/data"; diff -rq "$first.x/control" "$second.x/control")
  dpkg-deb -c "$first" >"$work/a"; dpkg-deb -c "$second" >"$work/b"
  fail "the two packages differ in $members: $files $(diff "$work/a" "$work/b" | head -20)"
fi
echo "PASS: two builds give the same package"
