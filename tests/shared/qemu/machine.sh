#!/usr/bin/env bash
# Boots the small Debian machine of image.sh under QEMU (KVM when /dev/kvm
# can be used, else software emulation), hands it a folder with store_writer
# and a test script (and any further files it needs) over 9p, and passes on
# the script's output and status.
# The machine has no network but its own loopback: the SMB and NFS servers
# and their clients all run inside it.
#
#   machine.sh CACHE_DIR STORE_WRITER GUEST_SCRIPT [FILE...]
#
# Keeps within HORALIND_QEMU_LIMIT seconds (default 780, below the test's
# TIMEOUT; the first run makes the image within them) on its own.
set -uo pipefail

fail() {
  echo "machine.sh: $*" >&2
  exit 1
}
[ $# -ge 3 ] || fail "usage: machine.sh CACHE_DIR STORE_WRITER GUEST_SCRIPT [FILE...]"
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap)"
command -v qemu-system-x86_64 >/dev/null || fail "qemu-system-x86_64 is missing (Debian: qemu-system-x86)"
here=$(cd "$(dirname "$0")" && pwd)
cache=$1
writer=$2
script=$3
shift 3
limit=${HORALIND_QEMU_LIMIT:-780}

guest=$("$here/image.sh" "$cache") || fail "no machine image"
work=$(mktemp -d "${TMPDIR:-/tmp}/horalind-qemu-XXXXXX") || fail "mktemp"
qemu_pid=""
cleanup() {
  if [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null; then
    sleep 1
    kill -KILL "$qemu_pid" 2>/dev/null
    wait "$qemu_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# store_writer and the libraries the minbase root lacks.
mkdir -p "$work/lib"
cp "$writer" "$work/store_writer"
ldd "$writer" | awk '/=> \// {print $3}' | while read -r lib; do
  case "$(basename "$lib")" in libc.so.* | libm.so.* | ld-linux*) ;; *) cp "$lib" "$work/lib/" ;; esac
done
cp "$script" "$work/run.sh"
for f in "$@"; do cp "$f" "$work/"; done

cpus=$(nproc 2>/dev/null || echo 2)
((cpus > 4)) && cpus=4
# exec: the background job is QEMU itself, so that a signal to it ends QEMU.
qemu() {
  exec qemu-system-x86_64 -machine q35,accel="$1" -cpu max -smp "$cpus" -m 1024 \
    -nographic -no-reboot -nodefaults -serial stdio \
    -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" \
    -append "console=ttyS0 root=/dev/vda rw init=/horalind/init panic=-1" \
    -drive file="$guest/root.img",format=raw,if=virtio,snapshot=on \
    -virtfs local,path="$work",mount_tag=work,security_model=none,id=work \
    </dev/null
}

# KVM where it works: inside some virtual machines /dev/kvm is there, but a
# guest never gets as far as its kernel's first line. Ten seconds tell.
accel=tcg
if [ -r /dev/kvm ] && [ -w /dev/kvm ] && [ -z "${HORALIND_QEMU_TCG:-}" ]; then
  qemu kvm >"$work/probe.log" 2>&1 &
  qemu_pid=$!
  for _ in $(seq 40); do
    grep -q "Linux version" "$work/probe.log" 2>/dev/null && { accel=kvm; break; }
    kill -0 "$qemu_pid" 2>/dev/null || break
    sleep 0.25
  done
  # A guest stuck that way does not end on SIGTERM.
  kill -KILL "$qemu_pid" 2>/dev/null
  wait "$qemu_pid" 2>/dev/null
  qemu_pid=""
  [ "$accel" = kvm ] || echo "machine.sh: KVM does not boot the machine here; software emulation"
fi
echo "machine.sh: booting $guest with $accel, $cpus CPUs"
start=$SECONDS
left=$((limit - SECONDS))
((left > 10)) || fail "no time left for the machine"
timeout --kill-after=5 "$left" bash -c "$(declare -f qemu); guest='$guest' work='$work' cpus=$cpus qemu $accel" \
  >"$work/serial.log" 2>&1 &
qemu_pid=$!
wait "$qemu_pid"
rc=$?
qemu_pid=""
cat "$work/console.log" 2>/dev/null
echo "machine.sh: the machine ran $((SECONDS - start)) s"
if [ ! -f "$work/status" ]; then
  echo "machine.sh: the test script left no status (qemu exit $rc); the machine's console:" >&2
  tail -n 40 "$work/serial.log" >&2
  exit 1
fi
exit "$(cat "$work/status")"
