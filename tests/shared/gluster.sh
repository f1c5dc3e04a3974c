#!/usr/bin/env bash
# Starts a one-brick GlusterFS volume on this machine, mounts it twice through
# FUSE as two clients would, runs the test program given on the command line
# with HORALIND_MOUNT1 and HORALIND_MOUNT2 set, and takes everything down
# again however it ends. Needs root. Any step that fails fails the test.
#
#   gluster.sh TEST_PROGRAM [ARGS...]
#
# CTest ends a test that overruns with SIGKILL, which no trap sees; so the
# script keeps within HORALIND_GLUSTER_LIMIT seconds (default 200, below the
# test's TIMEOUT) on its own, and a run that was killed all the same is
# taken down by the next one.
set -uo pipefail

fail() {
  echo "gluster.sh: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "needs root (mounts and glusterd)"
for cmd in glusterd gluster mount.glusterfs; do
  command -v "$cmd" >/dev/null 2>&1 || fail "$cmd is missing (Debian: glusterfs-server, glusterfs-client)"
done
[ -e /dev/fuse ] || fail "/dev/fuse is missing"
[ $# -ge 1 ] || fail "usage: gluster.sh TEST_PROGRAM [ARGS...]"

limit=${HORALIND_GLUSTER_LIMIT:-200}
left() {
  local n=$((limit - SECONDS))
  ((n > 60)) && n=60
  ((n < 1)) && n=1
  echo "$n"
}
cli() { timeout "$(left)" gluster --mode=script "$@"; }

# What a killed run left: its mounts, its volume, and the glusterd it
# started. The run's number is in the folder's and the volume's name; a run
# still alive is left alone.
alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }
stale=()
adopt_glusterd=""
for old in /var/tmp/horalind-gluster-*-*; do
  [ -d "$old" ] || continue
  pid=${old#/var/tmp/horalind-gluster-}
  pid=${pid%%-*}
  case "$pid" in '' | *[!0-9]*) continue ;; esac
  alive "$pid" && continue
  echo "gluster.sh: taking down what run $pid left" >&2
  for m in "$old/client2" "$old/client1"; do
    mountpoint -q "$m" 2>/dev/null && { umount "$m" 2>/dev/null || umount -l "$m"; }
  done
  g=$(cat "$old/glusterd.pid" 2>/dev/null)
  alive "$g" && adopt_glusterd=$g
  stale+=("$old")
done
sweep_volumes() {
  local v
  for v in $(cli volume list 2>/dev/null | grep -E '^horalind[0-9]+$'); do
    alive "${v#horalind}" && continue
    cli volume stop "$v" force >/dev/null 2>&1
    cli volume delete "$v" >/dev/null 2>&1 || echo "gluster.sh: cannot delete the left volume $v" >&2
  done
  ((${#stale[@]})) && rm -rf "${stale[@]}"
}

vol="horalind$$"
base=$(mktemp -d "/var/tmp/horalind-gluster-$$-XXXXXX") || fail "mktemp"
brick="$base/brick"
m1="$base/client1"
m2="$base/client2"
mkdir -p "$brick" "$m1" "$m2"
started_glusterd="$adopt_glusterd"
[ -n "$started_glusterd" ] && echo "$started_glusterd" >"$base/glusterd.pid"
created=""
child=""

cleanup() {
  local rc=$?
  trap '' INT TERM
  [ -n "$child" ] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
  for m in "$m2" "$m1"; do
    mountpoint -q "$m" && { umount "$m" 2>/dev/null || umount -l "$m"; }
  done
  # The clean-up has time of its own beyond the limit.
  limit=$((SECONDS + 60))
  if [ -n "$created" ]; then
    cli volume stop "$vol" force >/dev/null 2>&1
    cli volume delete "$vol" >/dev/null 2>&1
  fi
  # A glusterd that another run's volume still needs stays.
  if [ -n "$started_glusterd" ] && [ -z "$(cli volume list 2>/dev/null | grep -v '^No volumes')" ]; then
    kill "$started_glusterd" 2>/dev/null
    # The brick and self-heal processes of our volume went with the volume;
    # glusterd itself ends on its signal.
    for _ in $(seq 50); do kill -0 "$started_glusterd" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$base"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# glusterd: the one already running, or one of our own.
if ! cli volume list >/dev/null 2>&1; then
  glusterd -p "$base/glusterd.pid" --log-file="$base/glusterd.log" || fail "glusterd did not start"
  for _ in $(seq 100); do [ -s "$base/glusterd.pid" ] && break; sleep 0.1; done
  started_glusterd=$(cat "$base/glusterd.pid" 2>/dev/null)
  [ -n "$started_glusterd" ] || fail "glusterd wrote no pid file"
  for _ in $(seq 100); do cli volume list >/dev/null 2>&1 && break; sleep 0.2; done
  cli volume list >/dev/null 2>&1 || { cat "$base/glusterd.log" >&2; fail "glusterd does not answer"; }
fi
sweep_volumes

# A brick must be named by an address other than the loopback one.
host=$(hostname -I 2>/dev/null | tr ' ' '\n' | grep -E '^[0-9]+\.' | grep -v '^127\.' | head -n1)
[ -n "$host" ] || host=$(ip -4 -o addr show scope global 2>/dev/null | awk '{sub("/.*","",$4); print $4; exit}')
[ -n "$host" ] || fail "no non-loopback IPv4 address for the brick"

# force: the brick lies on the root file system.
cli volume create "$vol" "$host:$brick" force || fail "volume create $vol failed"
created=1
# HORALIND_GLUSTER_SETTINGS=default leaves the volume as GlusterFS makes it;
# otherwise it gets the settings the README names for a shared folder.
settings=${HORALIND_GLUSTER_SETTINGS:-readme}
case "$settings" in
  default) ;;
  readme)
    cli volume set "$vol" features.cache-invalidation on || fail "features.cache-invalidation"
    cli volume set "$vol" performance.cache-invalidation on || fail "performance.cache-invalidation"
    # quick-read hands out a small file's bytes from the copy a client took
    # when it last looked the file up: after the other client's save, reads
    # under the lock stop short of the size the server gives.
    cli volume set "$vol" performance.quick-read off || fail "performance.quick-read"
    ;;
  *) fail "HORALIND_GLUSTER_SETTINGS is default or readme, not $settings" ;;
esac
cli volume start "$vol" || fail "volume start $vol failed"

for m in "$m1" "$m2"; do
  ok=""
  for _ in $(seq 20); do
    ((SECONDS < limit)) || break
    if mount -t glusterfs "127.0.0.1:/$vol" "$m" 2>/dev/null && mountpoint -q "$m"; then ok=1; break; fi
    sleep 0.5
  done
  [ -n "$ok" ] || fail "cannot mount 127.0.0.1:/$vol on $m"
done
# The first requests after a mount may still wait for the brick.
for _ in $(seq 40); do touch "$m1/.ready" 2>/dev/null && [ -e "$m2/.ready" ] && break; sleep 0.25; done
[ -e "$m2/.ready" ] || fail "the two mounts do not see each other's files"
rm -f "$m1/.ready"

echo "volume $vol ($settings settings) on $host:$brick, mounted on $m1 and $m2"
# In the background, so that a signal reaches the trap at once.
((SECONDS < limit)) || fail "the set-up used up the $limit s"
HORALIND_GLUSTER_VOLUME="$vol" HORALIND_GLUSTER_SETTINGS="$settings" HORALIND_MOUNT1="$m1" HORALIND_MOUNT2="$m2" timeout --kill-after=5 "$((limit - SECONDS))" "$@" <&0 &
child=$!
wait "$child"
rc=$?
child=""
((rc == 124)) && echo "gluster.sh: $1 did not end within the $limit s" >&2
exit "$rc"
