#!/usr/bin/env bash
# Installs the Debian package into a fresh minimal Debian 12 (bookworm) tree,
# as a Debian user would with apt, and checks that it works there: the
# program's manager window appears under Xvfb, horalind-report --version
# answers, and both manual pages open. Needs root and network access to the
# Debian mirror this system's apt uses; takes a few minutes.
#
#   scripts/check-fresh-debian.sh [PACKAGE.deb] [--keep]
#
# Without PACKAGE.deb it takes the horalind_*.deb in the top folder (made by
# scripts/package.sh). --keep leaves the tree in place for a look inside.
set -uo pipefail

deb='' keep=0
for arg in "$@"; do
  case $arg in
    --keep) keep=1 ;;
    *) deb=$(realpath -m "$arg") ;;
  esac
done
cd "$(dirname "$0")/.."
if [ -z "$deb" ]; then
  debs=(horalind_*.deb)
  [ -f "${debs[0]}" ] || { echo "No horalind_*.deb here; build it with scripts/package.sh." >&2; exit 2; }
  deb=${debs[-1]}
fi
[ -f "$deb" ] || { echo "No package $deb" >&2; exit 2; }
deb=$(realpath "$deb")
[ "$(id -u)" -eq 0 ] || { echo "Run this as root (debootstrap, chroot and mounts need it)." >&2; exit 2; }
for tool in debootstrap dpkg-deb python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh --packages-only installs it)." >&2; exit 2; }
done
version=$(dpkg-deb --field "$deb" Version)
arch=$(dpkg-deb --field "$deb" Architecture)

E2E_STEP=''
step() { E2E_STEP=$*; echo "== $(date -u +%T) $*"; }
fail() { echo "FAIL in step \"$E2E_STEP\": $*" >&2; exit 1; }

# The mirror is the one this system's apt takes bookworm's main component
# from, read from its sources now (one-line and deb822 files alike).
mirror=$(python3 - <<'PY'
import glob, os, re
def entries():
    files = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
    for f in files:
        if not os.path.isfile(f):
            continue
        for line in open(f, encoding="utf-8", errors="replace"):
            line = re.sub(r"\[[^\]]*\]", "", line.split("#", 1)[0]).split()
            if len(line) >= 4 and line[0] == "deb":
                yield [line[1]], [line[2]], line[3:]
    for f in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        for para in re.split(r"\n\s*\n", open(f, encoding="utf-8", errors="replace").read()):
            fields = {}
            for line in para.splitlines():
                if line.startswith("#") or ":" not in line or line[0].isspace():
                    continue
                key, value = line.split(":", 1)
                fields[key.strip().lower()] = value.split()
            if "deb" in fields.get("types", []) and fields.get("enabled", ["yes"])[0] != "no":
                yield fields.get("uris", []), fields.get("suites", []), fields.get("components", [])
for uris, suites, components in entries():
    if "bookworm" in suites and "main" in components and uris:
        print(uris[0].rstrip("/"))
        break
PY
)
[ -n "$mirror" ] || { echo "apt's sources name no mirror for bookworm main." >&2; exit 2; }

work=$(mktemp -d /var/tmp/horalind-fresh.XXXXXX)
root=$work/root
mkdir -p "$root"

mounts_below() { awk -v r="$root" '$2 == r || index($2, r "/") == 1 {print $2}' /proc/mounts | sort -r; }
cleanup() {
  # Processes started in the tree: those whose root directory is the tree.
  local pid
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill "${pid#/proc/}" 2>/dev/null
  done
  sleep 1
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
  done
  local m
  for m in $(mounts_below); do umount "$m" 2>/dev/null || umount -l "$m"; done
  if [ -n "$(mounts_below)" ]; then
    echo "Still mounted below $root, left in place: $(mounts_below)" >&2
  elif [ "$keep" -eq 1 ]; then
    echo "The tree stays in $root"
  else
    rm -rf --one-file-system "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

in_tree() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive HOME=/root "$@"; }
as_user() { chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 /usr/sbin/runuser -u nutzer -- \
  /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/home/nutzer DISPLAY="$display" "$@"; }
display=""

echo "Package: $(basename "$deb") ($version, $arch); mirror from apt's sources; tree: $root"

step "debootstrap a minimal bookworm"
debootstrap --variant=minbase --arch="$arch" bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  fail "debootstrap failed: $(tail -20 "$work/debootstrap.log")"
mount -t proc proc "$root/proc" || fail "cannot mount proc"
mount -t tmpfs -o mode=1777 shm "$root/dev/shm" 2>/dev/null || mkdir -p "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts" 2>/dev/null || true
for node in null zero random urandom tty; do
  [ -c "$root/dev/$node" ] || fail "the tree has no /dev/$node"
done
echo "installed packages in the fresh tree: $(in_tree dpkg-query -W | wc -l)"

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_tree apt-get update >"$work/apt-update.log" 2>&1 || fail "apt-get update: $(tail -5 "$work/apt-update.log")"
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
  sh -c "cd /tmp && apt-get install -y ./$(basename "$deb")" >"$work/apt-install.log" 2>&1 ||
  fail "apt-get install failed: $(tail -20 "$work/apt-install.log")"
grep -E '^(The following NEW packages|[0-9]+ upgraded)' "$work/apt-install.log"
in_tree dpkg-query -W -f='${Package} ${Version} ${Status}\n' horalind libqt6widgets6 qt6-qpa-plugins \
  qt6-translations-l10n fonts-liberation2

step "every library the programs load is there"
plugin=$(in_tree sh -c 'ls /usr/lib/*/qt6/plugins/platforms/libqxcb.so' 2>/dev/null)
[ -n "$plugin" ] || fail "no X11 platform plugin of Qt installed"
for bin in /usr/bin/horalind /usr/bin/horalind-report "$plugin"; do
  missing=$(in_tree ldd "$bin" | grep 'not found')
  [ -z "$missing" ] || fail "$bin lacks: $missing"
done
in_tree sh -c 'ls /usr/share/qt6/translations/qtbase_de.qm' >/dev/null 2>&1 ||
  fail "Qt's German translation is not installed (Recommends)"

step "install the check's own tools: Xvfb, xdotool, man-db"
in_tree apt-get install -y --no-install-recommends xvfb xauth xdotool man-db >"$work/apt-tools.log" 2>&1 ||
  fail "apt-get install of the tools failed: $(tail -20 "$work/apt-tools.log")"
in_tree useradd -m nutzer || fail "useradd"

step "start the installed program under Xvfb"
# A display number no server uses: the abstract sockets of X are shared with
# the system around the tree. Xvfb picks it and writes it to fd 3.
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin /usr/bin/Xvfb -displayfd 3 -screen 0 1024x768x24 \
  -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=:$(head -1 "$work/display")
echo "Xvfb on $display"
as_user horalind >"$work/horalind.log" 2>&1 &
manager=$(as_user timeout 60 xdotool search --sync --onlyvisible --name '^Horalind$' 2>/dev/null | head -1)
[ -n "$manager" ] || fail "no manager window \"Horalind\" within 60 s; program output: $(cat "$work/horalind.log")"
echo "manager window $manager: $(as_user xdotool getwindowname "$manager"), $(as_user xdotool getwindowgeometry "$manager" | tr '\n' ' ')"
[ -s "$work/horalind.log" ] && { echo "the program wrote:"; sed 's/^/  /' "$work/horalind.log"; }

step "horalind-report --version"
out=$(as_user horalind-report --version) || fail "horalind-report --version failed"
echo "$out"
[ "$out" = "horalind-report $version" ] || fail "it says \"$out\", the package is $version"

step "both manual pages"
for page in horalind horalind-report; do
  as_user man -P cat "$page" >"$work/$page.txt" 2>"$work/$page.err" || fail "man $page: $(cat "$work/$page.err")"
  grep -q '^BEZEICHNUNG' "$work/$page.txt" || fail "man $page shows no BEZEICHNUNG: $(head "$work/$page.txt")"
  echo "man $page: $(wc -l <"$work/$page.txt") lines; $(sed -n '/^BEZEICHNUNG/{n;p;}' "$work/$page.txt" | sed 's/^ *//')"
done

echo "PASS: $(basename "$deb") installs into a fresh bookworm with apt; the manager window appears, horalind-report answers $version, both manual pages open"
