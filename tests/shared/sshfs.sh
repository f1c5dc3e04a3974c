#!/usr/bin/env bash
# Two sshfs mounts of one folder, as two machines would mount it, served by
# OpenSSH's own sftp-server (handed to sshfs in place of ssh, so no network
# and no sshd are needed). sshfs grants every lock on the client alone, so
# the store must refuse a save and a deletion through it before the file
# changes.
#
#   sshfs.sh STORE_WRITER
set -uo pipefail
fail() {
  echo "sshfs.sh: $*" >&2
  exit 1
}
[ $# -eq 1 ] || fail "usage: sshfs.sh STORE_WRITER"
writer=$1
server=/usr/lib/openssh/sftp-server
command -v sshfs >/dev/null || fail "sshfs is missing (Debian: sshfs)"
[ -x "$server" ] || fail "$server is missing (Debian: openssh-sftp-server)"
[ -e /dev/fuse ] || fail "/dev/fuse is missing"

base=$(mktemp -d "${TMPDIR:-/tmp}/horalind-sshfs-XXXXXX") || fail "mktemp"
cleanup() {
  for m in "$base/b" "$base/a"; do
    mountpoint -q "$m" && { fusermount3 -u "$m" 2>/dev/null || umount -l "$m"; }
  done
  rm -rf "$base"
}
trap cleanup EXIT
mkdir -p "$base/src" "$base/a" "$base/b"
printf '#!/bin/sh\nexec %s\n' "$server" >"$base/ssh"
chmod 755 "$base/ssh"
for m in a b; do
  sshfs -o ssh_command="$base/ssh" "localhost:$base/src" "$base/$m" || fail "cannot mount $base/$m"
done
grep " $base/a " /proc/self/mountinfo

failed=0
check() {
  if [ "$2" = "$3" ]; then echo "ok: $1"; else echo "FAIL: $1: '$2', not '$3'"; failed=1; fi
}
f=$base/src/ZEIT.TDB
printf 'TIME00\001\010\000\021\036\025\014\032\001\010\000\021\036\025\014\033' >"$f"
cp "$f" "$base/before"
check "a save through mount a" "$("$writer" once "$base/a/ZEIT.TDB")" "File access denied."
check "a save through mount b" "$("$writer" once "$base/b/ZEIT.TDB")" "File access denied."
out=$("$writer" delete "$base/b/ZEIT.TDB" 1 2>&1)
check "a deletion through mount b" "$out" "deleter: deletion failed: File access denied."
cmp -s "$f" "$base/before" && echo "ok: the file is unchanged" || { echo "FAIL: the file changed"; failed=1; }
exit "$failed"
