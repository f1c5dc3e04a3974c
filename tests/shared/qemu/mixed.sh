#!/bin/sh
# Runs inside the test machine (machine.sh): a Linux Horalind (store_writer
# through the kernel's CIFS client, mounted as the README says) and a Windows
# one (windows_client.py, which sends the Win32 layer's opens to the server
# as they are) on one Samba share. Prints what each side got, and judges on
# the server's own copy of the file. Writes its status (0 all cases passed)
# to /work/status.
W=/work
export LD_LIBRARY_PATH=$W/lib
SW=$W/store_writer
WIN="python3 $W/windows_client.py"
SAVES=${SAVES:-30}
F=/srv/smb/ZEIT.TDB
passed=0
failed=0
echo 1 >$W/status

say() { echo "mixed: $*"; }
bad() {
  say "FAIL $case: $*"
  failed=$((failed + 1))
  ok=""
}
begin() {
  case=$1
  ok=1
  printf 'TIME00' >"$F"
  for i in 1 2 3; do printf '\001\010\000\021\036\025\014\032' >>"$F"; done
  cp "$F" /tmp/before
}
end() { [ -n "$ok" ] && { say "ok $case"; passed=$((passed + 1)); }; }
# expect WHAT GOT WANTED: one step's answer, printed and compared.
expect() {
  say "   $1: $2"
  case "$2" in $3) ;; *) bad "$1 gave '$2', not '$3'" ;; esac
}
unchanged() { cmp -s "$F" /tmp/before || bad "the file changed"; }

# hold_open NAME COMMAND...: runs the browser's open in the background with
# its standard input on a FIFO, and waits for its first line in
# /tmp/NAME.out; release NAME ends it.
hold_open() {
  name=$1
  shift
  rm -f /tmp/$name.in
  mkfifo /tmp/$name.in
  "$@" </tmp/$name.in >/tmp/$name.out 2>&1 &
  eval "${name}_pid=$!"
  eval "exec 8>/tmp/$name.in"
  for _ in $(seq 100); do
    [ -s /tmp/$name.out ] && break
    sleep 0.1
  done
}
release() {
  exec 8>&-
  eval "wait \$${1}_pid"
}

. $W/samba.sh
start_samba SMB3_00
mkdir -p /mnt/a /mnt/b
sleep 1
say "$(uname -r), $(smbd --version)"

smb=username=root,password=pw,vers=3.1.1,cache=none
if ! mount -t cifs //127.0.0.1/share /mnt/a -o "$smb" || ! mount -t cifs //127.0.0.1/share /mnt/b -o "$smb"; then
  bad "cannot mount the share"
  say "$passed passed, $failed failed"
  exit 0
fi
grep ' /mnt/a ' /proc/self/mountinfo | sed 's/^/mixed:   /'

HELD="refused: STATUS_SHARING_VIOLATION -> Win32 32 -> I/O error 32"

begin "Windows browser open; Linux save, browser and erase"
hold_open win $WIN hold ZEIT.TDB
expect "Windows open" "$(cat /tmp/win.out)" "held"
# The CIFS client's debug messages name the server's status and the errno
# it made of it.
mount -t debugfs debugfs /sys/kernel/debug 2>/dev/null
echo 'module cifs +p' >/sys/kernel/debug/dynamic_debug/control
dmesg -C
echo 1 >/proc/fs/cifs/cifsFYI
expect "Linux save" "$($SW once /mnt/a/ZEIT.TDB)" "I/O error 32."
echo 0 >/proc/fs/cifs/cifsFYI
echo 'module cifs -p' >/sys/kernel/debug/dynamic_debug/control
expect "what the server answered the CIFS client" \
  "$(dmesg | grep -o 'status code 0x[0-9a-f]* to POSIX err -*[0-9]*' | sort -u | tr '\n' ';')" \
  "*0xc0000043 to POSIX err -16;*"
expect "Linux browser" "$($SW hold /mnt/a/ZEIT.TDB </dev/null)" "I/O error 32."
expect "Linux erase" "$($SW erase /mnt/a/ZEIT.TDB)" "I/O error 32."
unchanged
release win
expect "Linux save after the close" "$($SW once /mnt/a/ZEIT.TDB)" "saved"
end

begin "Linux browser open; Windows save, browser, erase and another program"
hold_open lin $SW hold /mnt/a/ZEIT.TDB
expect "Linux open" "$(cat /tmp/lin.out)" "held"
expect "Windows save" "$($WIN once ZEIT.TDB)" "$HELD"
expect "Windows browser" "$($WIN hold ZEIT.TDB </dev/null)" "$HELD"
expect "Windows erase" "$($WIN erase ZEIT.TDB)" "$HELD"
# The Linux lock as the server keeps it: a byte-range lock that refuses
# the bytes, not the open.
probe=$($WIN probe ZEIT.TDB | tr '\n' ';')
expect "open sharing everything, read, write, lock" "$probe" \
  "open: granted;read 8 at 0: STATUS_FILE_LOCK_CONFLICT*;write 8 at the end: STATUS_FILE_LOCK_CONFLICT*;lock 1 at 0: STATUS_LOCK_NOT_GRANTED*;"
unchanged
release lin
expect "Windows save after the close" "$($WIN once ZEIT.TDB)" "saved"
expect "Windows erase after the close" "$($WIN erase ZEIT.TDB)" "erased"
[ -e "$F" ] && bad "the erase left the file"
end

# turns LINUX WINDOWS DELETIONS: that many writers of each kind, SAVES
# saves each, and a Linux deleter; every reported save must be in the file
# once and whole, no deleted record back, nothing off the grid.
turns() {
  begin "$1 Linux and $2 Windows writers, $SAVES saves each, $3 deletions"
  printf 'TIME00' >"$F"
  outs=""
  pids=""
  n=0
  start=$(date +%s)
  for i in $(seq "$1"); do
    m=a
    [ $((i % 2)) -eq 0 ] && m=b
    $SW save /mnt/$m/ZEIT.TDB $n "$SAVES" >/tmp/w$n.out 2>/tmp/w$n.err &
    pids="$pids $!"
    outs="$outs /tmp/w$n.out"
    n=$((n + 1))
  done
  for _ in $(seq "$2"); do
    $WIN save ZEIT.TDB $n "$SAVES" >/tmp/w$n.out 2>/tmp/w$n.err &
    pids="$pids $!"
    outs="$outs /tmp/w$n.out"
    n=$((n + 1))
  done
  if [ "$3" -gt 0 ]; then
    $SW delete /mnt/a/ZEIT.TDB "$3" >/tmp/d.out 2>/tmp/d.err &
    pids="$pids $!"
    outs="$outs /tmp/d.out"
  fi
  failures=0
  for p in $pids; do wait "$p" || failures=$((failures + 1)); done
  [ "$failures" -eq 0 ] || bad "$failures writers failed: $(cat /tmp/w*.err /tmp/d.err 2>/dev/null | head -n 3)"
  judge=$($SW check "$F" $outs)
  [ $? -eq 0 ] || bad "$judge"
  i=0
  for o in $outs; do
    say "   $(basename "$o" .out): $(grep -c ^ok "$o") saved, $(grep -c -e busy -e stale "$o") refused, $(grep -c ^deleted "$o") deleted"
  done
  say "   $judge; $(($(date +%s) - start)) s"
  end
  rm -f /tmp/w*.out /tmp/w*.err /tmp/d.out /tmp/d.err
}
turns 2 2 0
turns 2 2 10

say "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && echo 0 >$W/status
