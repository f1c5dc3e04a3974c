#!/bin/sh
# Runs inside the test machine (machine.sh): starts Samba and the kernel NFS
# server on the machine's loopback, mounts each share twice with the options
# teams use, and runs store_writer through the two mounts. The judge reads
# the server's own copy of the file. A mount the store must refuse is tried
# with one save and one deletion, which must fail before the file changes;
# on the others, writers on both mounts and a deleter must lose nothing.
# Writes its status (0 all cases passed) to /work/status.
W=/work
export LD_LIBRARY_PATH=$W/lib
SW=$W/store_writer
SAVES=${SAVES:-50}
passed=0
failed=0
echo 1 >$W/status

say() { echo "shares: $*"; }
bad() {
  say "FAIL $case: $*"
  failed=$((failed + 1))
  ok=""
}

# The servers.
. $W/samba.sh
start_samba SMB3
mkdir -p /srv/nfs /mnt/a /mnt/b
mount -t tmpfs tmpfs /srv/nfs
mkdir -p /run/rpcbind
rpcbind -w || say "rpcbind did not start"
mount -t nfsd nfsd /proc/fs/nfsd
# A fresh server waits 90 s for old clients to reclaim their locks; there
# are none here.
modprobe lockd 2>/dev/null
echo 10 >/proc/sys/fs/nfs/nlm_grace_period
echo 10 >/proc/fs/nfsd/nfsv4leasetime
echo 10 >/proc/fs/nfsd/nfsv4gracetime
mount -t rpc_pipefs rpc_pipefs /var/lib/nfs/rpc_pipefs 2>/dev/null
rpc.statd --no-notify || say "rpc.statd did not start"
echo "/srv/nfs 127.0.0.1(rw,sync,no_root_squash,no_subtree_check,insecure,fsid=1)" >/etc/exports
exportfs -ra || say "exportfs failed"
rpc.nfsd 4 || say "rpc.nfsd did not start"
rpc.mountd || say "rpc.mountd did not start"
sleep 1

# mount_twice TYPE SOURCE OPTIONS_A OPTIONS_B
mount_twice() {
  mount -t "$1" "$2" /mnt/a -o "$3" && mount -t "$1" "$2" /mnt/b -o "$4"
}
unmount() {
  umount /mnt/b 2>/dev/null
  umount /mnt/a 2>/dev/null
}

# refused CASE SERVERDIR: a save and a deletion through /mnt/a fail with
# "File access denied." and the server's file keeps its bytes.
refused() {
  case=$1
  ok=1
  f=$2/ZEIT.TDB
  printf 'TIME00' >"$f"
  for i in 1 2 3; do printf '\001\010\000\021\036\025\014\032' >>"$f"; done
  cp "$f" /tmp/before
  out=$($SW once /mnt/a/ZEIT.TDB)
  [ "$out" = "File access denied." ] || bad "the save gave '$out'"
  out=$($SW delete /mnt/a/ZEIT.TDB 1 2>&1)
  case "$out" in *"deletion failed: File access denied."*) ;; *) bad "the deletion gave '$out'" ;; esac
  cmp -s "$f" /tmp/before || bad "the file changed"
  grep '/mnt/a ' /proc/self/mountinfo | sed 's/^/shares:   /'
  [ -n "$ok" ] && { say "ok $case: save and deletion refused, file unchanged"; passed=$((passed + 1)); }
}

# writers CASE SERVERDIR PER_MOUNT DELETIONS: PER_MOUNT writers on each
# mount, and a deleter on /mnt/a when DELETIONS > 0.
writers() {
  case=$1
  ok=1
  f=$2/ZEIT.TDB
  printf 'TIME00' >"$f"
  outs=""
  pids=""
  n=0
  for m in a b; do
    for _ in $(seq "$3"); do
      $SW save /mnt/$m/ZEIT.TDB $n "$SAVES" >/tmp/w$n.out 2>/tmp/w$n.err &
      pids="$pids $!"
      outs="$outs /tmp/w$n.out"
      n=$((n + 1))
    done
  done
  if [ "$4" -gt 0 ]; then
    $SW delete /mnt/a/ZEIT.TDB "$4" >/tmp/d.out 2>/tmp/d.err &
    pids="$pids $!"
    outs="$outs /tmp/d.out"
  fi
  start=$(date +%s)
  failures=0
  for p in $pids; do wait "$p" || failures=$((failures + 1)); done
  [ "$failures" -eq 0 ] || bad "$failures writers failed: $(cat /tmp/w*.err /tmp/d.err 2>/dev/null | head -n 3)"
  judge=$($SW check "$f" $outs)
  [ $? -eq 0 ] || bad "$judge"
  busy=$(cat $outs | grep -c -e busy -e stale)
  say "   $judge; $busy attempts refused by the lock or the fresh check; $(($(date +%s) - start)) s"
  grep '/mnt/a ' /proc/self/mountinfo | sed 's/^/shares:   /'
  [ -n "$ok" ] && { say "ok $case"; passed=$((passed + 1)); }
  rm -f /tmp/w*.out /tmp/w*.err /tmp/d.out /tmp/d.err
}

smb=username=root,password=pw,vers=3.1.1
if mount_twice cifs //127.0.0.1/share "$smb,cache=none" "$smb,cache=none"; then
  writers "SMB cache=none, 2 writers a mount" /srv/smb 2 0
  writers "SMB cache=none, 2 writers a mount and deletions" /srv/smb 2 20
else bad "SMB cache=none: cannot mount"; fi
unmount
if mount_twice cifs //127.0.0.1/share "$smb" "$smb"; then refused "SMB default cache=strict" /srv/smb; else bad "SMB: cannot mount"; fi
unmount
if mount_twice cifs //127.0.0.1/share "$smb,nobrl,cache=none" "$smb,nobrl,cache=none"; then refused "SMB nobrl" /srv/smb; else bad "SMB nobrl: cannot mount"; fi
unmount

if mount_twice nfs 127.0.0.1:/srv/nfs vers=3 vers=3,nosharecache; then
  writers "NFSv3 with its lock service, 2 writers a mount" /srv/nfs 2 0
  writers "NFSv3 with its lock service, 2 writers a mount and deletions" /srv/nfs 2 20
else bad "NFSv3: cannot mount"; fi
unmount
if mount_twice nfs 127.0.0.1:/srv/nfs vers=3,nolock vers=3,nolock,nosharecache; then refused "NFSv3 nolock" /srv/nfs; else bad "NFSv3 nolock: cannot mount"; fi
unmount
if mount_twice nfs 127.0.0.1:/srv/nfs vers=3,local_lock=posix vers=3,local_lock=posix,nosharecache; then refused "NFSv3 local_lock=posix" /srv/nfs; else bad "NFSv3 local_lock=posix: cannot mount"; fi
unmount
if mount_twice nfs 127.0.0.1:/srv/nfs vers=4.2 vers=4.2,nosharecache; then refused "NFSv4.2 mounted twice" /srv/nfs; else bad "NFSv4.2: cannot mount"; fi
unmount
if mount -t nfs 127.0.0.1:/srv/nfs /mnt/a -o vers=4.2 && mount --bind /mnt/a /mnt/b; then
  writers "NFSv4.2 once (and a bind mount of it), 2 writers a mount" /srv/nfs 2 0
else bad "NFSv4.2 once: cannot mount"; fi
unmount

say "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && echo 0 >$W/status
