#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing,
# then configures and builds the Release tree in build/ (not with
# --packages-only).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake make g++ pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-translations-l10n
  libgtest-dev libbenchmark-dev libxxhash-dev
  xvfb xauth x11-utils libxcb1-dev libxcb-damage0-dev
  openbox icewm xdotool imagemagick xclip faketime strace
  x11-session-utils x11-xserver-utils
  weston xwayland qt6-wayland sway grim wtype kwin-wayland
  desktop-file-utils appstream librsvg2-bin python3
  fonts-liberation2 fonts-dejavu-core
  dpkg-dev file lintian man-db debootstrap
  dbus-daemon dbus-bin at-spi2-core python3-pyatspi gir1.2-atspi-2.0 orca
  qt6-gtk-platformtheme
  strace fuse3 libfuse3-dev glusterfs-server glusterfs-client
  g++-mingw-w64-x86-64 googletest wine wine64
  qemu-system-x86 e2fsprogs sshfs openssh-sftp-server
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "These Debian packages are missing: ${missing[*]}" >&2
      echo "Install them as root (apt-get install ...), or install sudo, then run this again." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  "${sudo[@]}" apt-get update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

[ "${1:-}" = --packages-only ] && exit 0

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
