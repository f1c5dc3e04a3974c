#!/usr/bin/env bash
# Makes the small Debian machine the SMB and NFS tests run in: a minbase root
# (debootstrap) with Debian's kernel, Samba, the kernel NFS server and
# impacket (an SMB client that sends a Windows program's opens as they are),
# turned into an ext4 disk image. The result is kept in CACHE_DIR and made again only
# when this script changes, so a second run of the tests costs nothing here.
#
#   image.sh CACHE_DIR      prints the folder holding vmlinuz, initrd.img, root.img
#
# Needs root (debootstrap, chroot) and Debian's mirror.
set -euo pipefail

fail() {
  echo "image.sh: $*" >&2
  exit 1
}
[ $# -eq 1 ] || fail "usage: image.sh CACHE_DIR"
[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap)"
command -v debootstrap >/dev/null || fail "debootstrap is missing"
command -v mkfs.ext4 >/dev/null || fail "mkfs.ext4 is missing (e2fsprogs)"

cache=$1
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
stamp=$(sha256sum "$0" | cut -c1-16)
out="$cache/guest-$stamp"
if [ -s "$out/root.img" ] && [ -s "$out/vmlinuz" ] && [ -s "$out/initrd.img" ]; then
  echo "$out"
  exit 0
fi

# One builder at a time; a second waits for the first one's result.
exec 9>"$cache/.lock"
flock 9
if [ -s "$out/root.img" ]; then
  echo "$out"
  exit 0
fi
rm -rf "$cache"/guest-* "$cache/root.tmp"
root="$cache/root.tmp"

mirror=${HORALIND_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
  mirror=$(grep -hsE '^(URIs:|deb )' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    grep -v security | head -n1 | awk '{print $2}' || true)
fi
[ -n "$mirror" ] || fail "no Debian mirror in apt's sources; set HORALIND_DEBIAN_MIRROR"

pkgs=linux-image-amd64,kmod,udev,iproute2,procps,samba,cifs-utils,nfs-kernel-server,nfs-common,rpcbind,util-linux,python3-impacket,python3-cffi-backend
# debootstrap follows dependencies but no virtual packages: python3-cffi-backend
# provides what python3-cryptography (impacket's) asks for.
echo "image.sh: debootstrap bookworm from $mirror (a few minutes, once)" >&2
debootstrap --variant=minbase --include="$pkgs" bookworm "$root" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
  { tail -n 30 "$cache/debootstrap.log" >&2; fail "debootstrap failed (log: $cache/debootstrap.log)"; }

# The disk and the shared folder are virtio devices; their drivers go into
# the initial RAM disk, the 9p ones are loaded later from the root.
cat >>"$root/etc/initramfs-tools/modules" <<'EOF'
virtio_pci
virtio_blk
ext4
EOF
chroot "$root" update-initramfs -u -k all >>"$cache/debootstrap.log" 2>&1 || fail "update-initramfs failed"

# The machine's own start: no init system, only what the tests need.
mkdir -p "$root/horalind"
cat >"$root/horalind/init" <<'EOF'
#!/bin/sh
# PID 1 of the test machine: mounts the basics and the host's work folder,
# runs its run.sh, and powers off.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /var/lib/samba
mount -t tmpfs tmpfs /var/cache/samba
mount -t tmpfs tmpfs /var/log
mkdir -p /run/lock /run/samba /var/lib/samba/private /var/cache/samba /var/log/samba /var/lib/nfs/rpc_pipefs /var/lib/nfs/sm /var/lib/nfs/sm.bak
ip link set lo up
modprobe 9p 2>/dev/null
modprobe 9pnet_virtio 2>/dev/null
mkdir -p /work
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 work /work; then
  sh /work/run.sh >/work/console.log 2>&1
  echo "horalind-guest: run.sh ended with $?"
else
  echo "horalind-guest: no work folder"
fi
sync
echo o >/proc/sysrq-trigger
sleep 10
EOF
chmod 755 "$root/horalind/init"
echo horalind-guest >"$root/etc/hostname"
: >"$root/etc/fstab"
rm -rf "$root/var/cache/apt/archives/"*.deb "$root/usr/share/doc" "$root/usr/share/man" "$root/usr/share/locale"

mkdir -p "$out"
cp "$root"/boot/vmlinuz-* "$out/vmlinuz"
cp "$root"/boot/initrd.img-* "$out/initrd.img"
used=$(du -sm "$root" | cut -f1)
mkfs.ext4 -q -L horalind -d "$root" "$out/root.img" "$((used + 400))M" >>"$cache/debootstrap.log" 2>&1 || fail "mkfs.ext4 failed"
rm -rf "$root"
echo "$out"
